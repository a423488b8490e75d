// The C interface. Nothing thrown inside ever leaves through it.
#include "libcorant/corant.h"

#include "libcorant/Executor.h"
#include "libcorant/LinkCommands.h"
#include "libcorant/Procedures.h"
#include "libcorant/Utf16.h"

#include <cstdlib>
#include <cstring>
#include <new>

using namespace Corant;

namespace {

// The count of the last count-only listing on this thread: the capacity the
// caller allocated for the fill call that follows.
thread_local int t_lastCount = 0;

// Uses malloc because DestroyDeviceInfo releases the copies with free. Gives null when memory runs
// out, and the listing then carries a null field.
char *duplicate(const std::string &s)
{
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (p)
        std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

Executor *executorOf(ExecutorHandle handle) { return static_cast<Executor *>(handle); }

// A null image, or a negative size, is an image of no bytes: the update then
// fails at its first use of the image with that step's error.
ImageView imageOf(const uint8_t *image, int imageSize)
{
    if (!image || imageSize <= 0)
        return {};
    return {image, static_cast<std::size_t>(imageSize)};
}

// Shared path of the task-starting exports: builds the task, gives it to the executor and turns
// any exception into null. Nothing here resumes the task; runAllTask does. The returned address is
// that of the coroutine frame, which the executor destroys once the task has finished, so it must
// not be used after that.
template<typename Make>
TaskReference submit(ExecutorHandle handle, Make make)
{
    Executor *ex = executorOf(handle);
    if (!ex)
        return nullptr;
    try {
        return ex->pushTask(make(*ex)).address();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

extern "C" {

ExecutorHandle CreateExecutorHandle(const char *devicePath)
{
    if (!devicePath)
        return nullptr;
    try {
        auto device = std::make_shared<UsbDevice>();
        if (!device->open(devicePath))
            return nullptr;
        // Ownership passes to the caller as a raw handle, to be ended by DestroyExecutorHandle. If
        // the I/O thread could not start, create gives null and so does this.
        return Executor::create(std::move(device), defaultTimings()).release();
    } catch (...) {
        return nullptr;
    }
}

// A callback may call either of these on the executor that is calling it:
// the nested run returns at once, and the destruction waits until the
// outer runAllTask has left the executor.
void DestroyExecutorHandle(ExecutorHandle handle)
{
    Executor *ex = executorOf(handle);
    if (!ex)
        return;
    if (ex->isRunning()) {
        ex->requestDestroyAfterRun();
        return;
    }
    delete ex;
}

void runAllTask(ExecutorHandle handle)
{
    Executor *ex = executorOf(handle);
    // A nested call has to leave here: going on to the check at the end, it could delete the
    // executor that the outer run is still using.
    if (!ex || ex->isRunning())
        return;
    try {
        ex->runAll();
    } catch (...) {
    }
    // Reached by the outermost run only, after runAll has returned. If a callback asked for the
    // destruction, the handle is dead once this function returns.
    if (ex->destroyAfterRun())
        delete ex;
}

// Called twice on the same thread: first with null to get the count, then with an array of that
// many entries.
int iterAllHidDevice(HidInterfaceInfo *out)
{
    std::vector<HidInterfaceRecord> records;
    try {
        records = hidBackend()->enumerate();
    } catch (...) {
        records.clear();
    }
    const int count = static_cast<int>(records.size());
    if (!out) {
        t_lastCount = count;
        return count;
    }
    // Devices may come or go between the two calls. With 3 counted and 5 found now, 3 entries are
    // written; with 3 counted and 2 found, the third is left as it was. Without an earlier count
    // on this thread nothing is written.
    const int fill = std::min(count, t_lastCount);
    for (int i = 0; i < fill; ++i) {
        out[i].hardwareId = duplicate(records[i].hardwareId);
        out[i].devicePath = duplicate(records[i].devicePath);
        out[i].name = duplicate(records[i].name);
    }
    return count;
}

void DestroyDeviceInfo(HidInterfaceInfo *items, int count)
{
    if (!items)
        return;
    for (int i = 0; i < count; ++i) {
        std::free(items[i].hardwareId);
        std::free(items[i].devicePath);
        std::free(items[i].name);
        // Cleared pointers make a second call on the same entries harmless, since free accepts
        // null. The array itself remains the caller's.
        items[i] = HidInterfaceInfo{nullptr, nullptr, nullptr};
    }
}

uint16_t *getUtf16(const char *text)
{
    if (!text)
        return nullptr;
    try {
        const std::vector<std::uint16_t> wide = utf8ToWide(text, std::strlen(text));
        // Allocated with new[] to match the delete[] in FreeString; the extra unit holds the
        // terminating zero.
        auto *out = new std::uint16_t[wide.size() + 1];
        if (!wide.empty())
            std::memcpy(out, wide.data(), wide.size() * sizeof(std::uint16_t));
        out[wide.size()] = 0;
        return out;
    } catch (...) {
        return nullptr;
    }
}

void FreeString(uint16_t *text)
{
    delete[] text;
}

TaskReference read_online_device(ExecutorHandle handle, const ReadOnlineCallbacks *callbacks)
{
    if (!callbacks)
        return nullptr;
    // Copied because the task runs later, in runAllTask, when the caller's table may be gone. The
    // other exports taking callbacks do the same.
    const ReadOnlineCallbacks table = *callbacks;
    return submit(handle, [&](Executor &ex) { return readOnlineDeviceTask(ex, table); });
}

// The result is -1 until the task stores a mode. The pointer is kept by the task, so it must stay
// valid until the task has ended.
TaskReference query_receiver_mode(ExecutorHandle handle, int *mode)
{
    if (!mode)
        return nullptr;
    *mode = -1;
    return submit(handle, [&](Executor &ex) { return readReceiverModeTask(ex, mode); });
}

TaskReference ota_update_client(ExecutorHandle handle, int clientId, const uint8_t *image, int imageSize,
                                bool authBeforeUpdate, bool authAfterReconnect, const OtaCallbacks *callbacks)
{
    if (!callbacks)
        return nullptr;
    const OtaCallbacks table = *callbacks;
    return submit(handle, [&](Executor &ex) {
        // imageOf copies no bytes, it only wraps the caller's pointer, so the image should outlive
        // the task.
        return otaUpdateClientTask(ex, clientId, imageOf(image, imageSize), authBeforeUpdate, authAfterReconnect,
                                   table);
    });
}

TaskReference ota_update_dongle(ExecutorHandle handle, int channel, const uint8_t *image, int imageSize,
                                bool authBeforeUpdate, bool authPostStage, const OtaCallbacks *callbacks,
                                bool *requiresPostStep)
{
    if (!callbacks)
        return nullptr;
    const OtaCallbacks table = *callbacks;
    return submit(handle, [&](Executor &ex) {
        // requiresPostStep may be null. The task sets it to true at the hand-off and to false just
        // before a one-stage main pass; on its other paths it stays untouched, so the caller
        // should initialise it.
        return otaUpdateDongleTask(ex, channel, imageOf(image, imageSize), authBeforeUpdate, authPostStage, table,
                                   requiresPostStep);
    });
}

TaskReference ota_update_dongle_single_post(ExecutorHandle handle, int channel, const uint8_t *image,
                                            int imageSize, bool authPostStage, const OtaCallbacks *callbacks)
{
    if (!callbacks)
        return nullptr;
    const OtaCallbacks table = *callbacks;
    submit(handle, [&](Executor &ex) {
        // Goes straight to the post stage, with no start report and no mode query; its first
        // progress value is 39, after the optional authentication and the target query.
        return otaDonglePostStageTask(ex, channel, imageOf(image, imageSize), authPostStage, table);
    });
    return nullptr;
}

} // extern "C"
