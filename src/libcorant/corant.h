/* libcorant: firmware updates of the headset and of its USB receiver.
 * Plain C interface; every string that leaves the library is UTF-8 and owned
 * by the library until the matching release call. */
#ifndef CORANT_H
#define CORANT_H

#include <stdbool.h>
#include <stdint.h>

#if defined(CORANT_BUILDING)
#define CORANT_API __attribute__((visibility("default")))
#else
#define CORANT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One HID interface as iterAllHidDevice lists it. */
typedef struct HidInterfaceInfo {
    char *hardwareId;
    char *devicePath; /* the value to pass to CreateExecutorHandle */
    char *name;
} HidInterfaceInfo;

/* One headset known to the receiver: a fixed 256-byte record. */
typedef struct ClientInfoEntry {
    uint8_t id;
    uint8_t supportOta; /* always 0 */
    uint8_t address[6];
    char name[248]; /* always zero-terminated */
} ClientInfoEntry;

/* Every slot may be null; userData is passed back to every call. */
typedef struct OtaCallbacks {
    void *userData;
    void (*onStart)(void *userData);
    void (*onFinish)(void *userData);
    void (*onNeedReconnect)(void *userData); /* never called */
    void (*onProgress)(void *userData, int percent, int total);
    void (*onStop)(void *userData);   /* never called */
    void (*onCancel)(void *userData); /* never called */
    void (*onError)(void *userData, int code, const char *message);
} OtaCallbacks;

typedef struct ReadOnlineCallbacks {
    void *userData;
    void (*onDongleInfo)(void *userData, uint32_t sdk, uint16_t vid, uint16_t pid, uint16_t pidv); /* never called */
    void (*onRefreshClientInfo)(void *userData, int count, const ClientInfoEntry *entries);
    void (*onError)(void *userData, int code, const char *message); /* never called */
} ReadOnlineCallbacks;

/* Error codes passed to OtaCallbacks.onError. */
enum {
    CORANT_ERROR_CLIENT = 1,   /* headset missing or not back, loader update failed */
    CORANT_ERROR_AUTH = 2,     /* authentication before the update failed */
    CORANT_ERROR_STEP = 3,     /* a protocol step failed; the message names it */
    CORANT_ERROR_REFUSED = 4   /* the device refused the update */
};

typedef void *ExecutorHandle;
typedef void *TaskReference;

CORANT_API ExecutorHandle CreateExecutorHandle(const char *devicePath);
CORANT_API void DestroyExecutorHandle(ExecutorHandle handle);
/* A callback may call runAllTask on its own executor (it returns at once) or
 * DestroyExecutorHandle (the run stops and the handle is freed when the
 * outer runAllTask returns; the tasks left run no further). */
CORANT_API void runAllTask(ExecutorHandle handle);

/* With null only counts. A fill call writes at most as many entries as the
 * preceding count call on the same thread reported, and returns the true
 * count: a differing result means the list changed in between. */
CORANT_API int iterAllHidDevice(HidInterfaceInfo *out);
CORANT_API void DestroyDeviceInfo(HidInterfaceInfo *items, int count);

CORANT_API uint16_t *getUtf16(const char *text);
CORANT_API void FreeString(uint16_t *text);

CORANT_API TaskReference read_online_device(ExecutorHandle handle, const ReadOnlineCallbacks *callbacks);
CORANT_API TaskReference ota_update_client(ExecutorHandle handle, int clientId, const uint8_t *image, int imageSize,
                                           bool authBeforeUpdate, bool authAfterReconnect,
                                           const OtaCallbacks *callbacks);
CORANT_API TaskReference ota_update_dongle(ExecutorHandle handle, int channel, const uint8_t *image, int imageSize,
                                           bool authBeforeUpdate, bool authPostStage,
                                           const OtaCallbacks *callbacks, bool *requiresPostStep);
CORANT_API TaskReference ota_update_dongle_single_post(ExecutorHandle handle, int channel, const uint8_t *image,
                                                       int imageSize, bool authPostStage,
                                                       const OtaCallbacks *callbacks);
/* Asks the receiver for its mode: *mode is written once the run ends, with
 * the mode byte (0 normal, other values its post mode), or -1 when the
 * receiver did not answer. `mode` must stay valid until runAllTask returns. */
CORANT_API TaskReference query_receiver_mode(ExecutorHandle handle, int *mode);

#ifdef __cplusplus
}
#endif

#endif /* CORANT_H */
