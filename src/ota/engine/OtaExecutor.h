#pragma once

#include "ota/engine/CallbackState.h"
#include "ota/engine/ClientInfo.h"
#include "ota/engine/UsbDeviceInfo.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OtaModule {

// KAVRO's only way into libcorant: owns at most one executor handle (one
// opened receiver interface), turns the C callback tables into handler
// records and keeps those records at a fixed address while the library
// holds pointers to them. No exception crosses into the library.
class OtaExecutor
{
public:
    struct OtaHandlers
    {
        std::function<void()> onStart;
        std::function<void()> onFinish;
        std::function<void()> onNeedReconnect;
        std::function<void(int percent, int total)> onProgress;
        std::function<void()> onStop;
        std::function<void()> onCancel;
        std::function<void(int code, const std::string &message)> onError;
    };

    struct ReadOnlineHandlers
    {
        std::function<void(std::uint32_t sdk, std::uint16_t vid, std::uint16_t pid, std::uint16_t pidv)> onDongleInfo;
        std::function<void(const std::vector<ClientInfo> &clients)> onRefreshClientInfo;
        std::function<void(int code, const std::string &message)> onError;
    };

    struct RunResult
    {
        bool ok = false;
        bool callbackFailed = false;
        int errorCode = 0;
        std::string errorMessage;
    };

    // Queued handler records; their addresses are the libcorant userData.
    struct UpdateEntry
    {
        OtaHandlers handlers;
        std::shared_ptr<CallbackState> state;
    };
    struct ReadEntry
    {
        ReadOnlineHandlers handlers;
        std::shared_ptr<CallbackState> state;
    };

    OtaExecutor();
    ~OtaExecutor();
    OtaExecutor(const OtaExecutor &) = delete;
    OtaExecutor &operator=(const OtaExecutor &) = delete;

    bool open(const std::string &devicePath);
    void close();
    bool isOpen() const;

    bool submitClientOta(int channel, const std::vector<std::uint8_t> &image, bool auth1, bool auth2,
                         const OtaHandlers &handlers);
    bool submitDongleOta(const std::vector<std::uint8_t> &image, bool auth1, bool auth2, const OtaHandlers &handlers,
                         bool *requiresPostStep);
    bool submitDongleSinglePost(const std::vector<std::uint8_t> &image, bool auth, const OtaHandlers &handlers);
    bool submitReadOnline(const ReadOnlineHandlers &handlers);
    // Asks the open receiver for its mode and runs the queue: the mode byte
    // (0 normal, other values its post mode), or -1 without an answer.
    int readReceiverMode();

    RunResult runAllTasks();

    static std::vector<UsbDeviceInfo> listHidDevices();

private:
    void reset(const std::string *openPath);
    UpdateEntry *queueUpdate(const std::vector<std::uint8_t> &image, const OtaHandlers &handlers);

    mutable std::mutex m_mutex;
    void *m_handle = nullptr;
    std::list<ReadEntry> m_readQueue;     // a list: entries never move
    std::list<UpdateEntry> m_updateQueue;
    std::list<int> m_modeSlots;
    std::shared_ptr<CallbackState> m_state;
    std::uint64_t m_generation = 0;
};

std::vector<UsbDeviceInfo> filterHidDevicesByHint(const std::vector<UsbDeviceInfo> &devices, const std::string &hint);

// ASCII letters lowered, every other byte kept.
std::string asciiLower(std::string text);

} // namespace OtaModule
