/*
 * Queues jobs on a native library handle, runs them and carries the library's C callbacks back to
 * C++ handlers. Each submit stores its handlers in a list record and passes the record's address
 * as user data; the callbacks cast it back, call the handler and note errors in a CallbackState
 * shared by the run. The order is open(), the submits, then runAllTasks(). The mutex guards the
 * handle and the lists but is not held during the run, so a generation count tells a finished run
 * whether the executor was reset meanwhile.
 */
#include "ota/engine/OtaExecutor.h"

#include "libcorant/corant.h"

#include <climits>
#include <cstring>
#include <exception>

namespace OtaModule {

namespace {

using UpdateEntry = OtaExecutor::UpdateEntry;
using ReadEntry = OtaExecutor::ReadEntry;

// Turns a handler's exception into a failed run. Slot "onStop" with the text "disk full" is stored
// as "onStop: callback threw exception - disk full". A later error overwrites an earlier one.
void guardCallback(const std::shared_ptr<CallbackState> &state, const char *slot, const char *what)
{
    if (!state)
        return;
    state->failed = true;
    state->errorCode = kHandlerThrewCode;
    std::lock_guard lock(state->mutex);
    state->message = std::string(slot) + ": callback threw exception";
    if (what && *what)
        state->message += std::string(" - ") + what;
}

// Entry must be the type whose address went into the callback table, UpdateEntry for updates and
// ReadEntry for reads: the cast from void* is unchecked. A null userData is ignored.
template <typename Entry, typename Call>
void guarded(void *userData, const char *slot, Call &&call)
{
    if (!userData)
        return;
    auto *entry = static_cast<Entry *>(userData);
    try {
        call(entry->handlers);
    } catch (const std::exception &e) {
        guardCallback(entry->state, slot, e.what());
    } catch (...) {
        guardCallback(entry->state, slot, "unknown exception");
    }
}

template <typename Entry>
void reportError(void *userData, int code, const char *message)
{
    if (!userData)
        return;
    auto *entry = static_cast<Entry *>(userData);
    const std::string text = message ? message : "";
    if (entry->state) {
        entry->state->failed = true;
        entry->state->errorCode = code;
        // The lock ends with this block, so onError runs without it. The state is filled before
        // that handler is called, and a null message is stored as an empty text.
        std::lock_guard lock(entry->state->mutex);
        entry->state->message = text;
    }
    if (!entry->handlers.onError)
        return;
    try {
        entry->handlers.onError(code, text);
    } catch (...) {
        // the state already holds the library's code and text
    }
}

void onStart(void *u)
{
    // Calling an empty std::function throws, which guarded() would record as a failed run, so an
    // unset handler is skipped. The callbacks below do the same.
    guarded<UpdateEntry>(u, "onStart", [](auto &h) { if (h.onStart) h.onStart(); });
}
void onFinish(void *u)
{
    guarded<UpdateEntry>(u, "onFinish", [](auto &h) { if (h.onFinish) h.onFinish(); });
}
void onNeedReconnect(void *u)
{
    guarded<UpdateEntry>(u, "onNeedReconnect", [](auto &h) { if (h.onNeedReconnect) h.onNeedReconnect(); });
}
void onProgress(void *u, int percent, int total)
{
    guarded<UpdateEntry>(u, "onProgress", [&](auto &h) { if (h.onProgress) h.onProgress(percent, total); });
}
void onStop(void *u)
{
    guarded<UpdateEntry>(u, "onStop", [](auto &h) { if (h.onStop) h.onStop(); });
}
void onCancel(void *u)
{
    guarded<UpdateEntry>(u, "onCancel", [](auto &h) { if (h.onCancel) h.onCancel(); });
}
void onUpdateError(void *u, int code, const char *message)
{
    reportError<UpdateEntry>(u, code, message);
}
void onDongleInfo(void *u, uint32_t sdk, uint16_t vid, uint16_t pid, uint16_t pidv)
{
    guarded<ReadEntry>(u, "onDongleInfo", [&](auto &h) { if (h.onDongleInfo) h.onDongleInfo(sdk, vid, pid, pidv); });
}
void onRefreshClientInfo(void *u, int count, const ClientInfoEntry *entries)
{
    // A negative count is no list at all, like a null list of some entries.
    if (count < 0 || (count > 0 && !entries))
        return;
    guarded<ReadEntry>(u, "onRefreshClientInfo", [&](auto &h) {
        if (!h.onRefreshClientInfo)
            return;
        // A count of 0 still reaches the handler, as an empty vector. The entries are copied, so
        // the handler's list does not depend on the library's memory.
        std::vector<ClientInfo> clients;
        clients.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const ClientInfoEntry &e = entries[i];
            ClientInfo c;
            c.channel = e.id;
            c.supportOta = e.supportOta;
            std::memcpy(c.address.data(), e.address, c.address.size());
            // strnlen() stops at the end of the field, so a name that fills it without a
            // terminating zero is not read past.
            c.name.assign(e.name, strnlen(e.name, sizeof e.name));
            clients.push_back(std::move(c));
        }
        h.onRefreshClientInfo(clients);
    });
}
void onReadError(void *u, int code, const char *message)
{
    reportError<ReadEntry>(u, code, message);
}

OtaCallbacks updateTable(void *entry)
{
    // Filled by position, so the order must follow the fields of OtaCallbacks. Several callbacks
    // share one signature, and the compiler would not notice two of them swapped.
    return OtaCallbacks{entry, onStart, onFinish, onNeedReconnect, onProgress, onStop, onCancel, onUpdateError};
}

std::string copyOf(const char *text)
{
    return text ? std::string(text) : std::string();
}

// The library takes the size as an int. Unchecked, an image of 3,221,225,472 bytes would arrive as
// -1,073,741,824.
bool fitsCount(const std::vector<std::uint8_t> &image)
{
    return !image.empty() && image.size() <= static_cast<std::size_t>(INT_MAX);
}

} // namespace

OtaExecutor::OtaExecutor()
    : m_state(std::make_shared<CallbackState>())
{
}

OtaExecutor::~OtaExecutor()
{
    reset(nullptr);
}

// Closes whatever is open and, given a path, opens anew. The handle is destroyed before the lists
// are cleared, because the library holds pointers into them. The generation rises on every call,
// also when only closing or when no handle could be created.
void OtaExecutor::reset(const std::string *openPath)
{
    std::lock_guard lock(m_mutex);
    if (m_handle) {
        DestroyExecutorHandle(m_handle);
        m_handle = nullptr;
    }
    m_readQueue.clear();
    m_updateQueue.clear();
    m_modeSlots.clear();
    m_state = std::make_shared<CallbackState>();
    if (openPath)
        m_handle = CreateExecutorHandle(openPath->c_str());
    ++m_generation;
}

bool OtaExecutor::open(const std::string &devicePath)
{
    reset(&devicePath);
    // isOpen() locks the mutex itself, which works only because reset() has released it:
    // std::mutex is not recursive.
    return isOpen();
}

void OtaExecutor::close()
{
    reset(nullptr);
}

bool OtaExecutor::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_handle != nullptr;
}

// The caller must hold m_mutex. The returned address stays valid until the run that follows has
// finished or reset() clears the list, whichever comes first.
OtaExecutor::UpdateEntry *OtaExecutor::queueUpdate(const std::vector<std::uint8_t> &image,
                                                   const OtaHandlers &handlers)
{
    // An image whose size no 32-bit count can carry is refused like an empty one.
    if (!m_handle || !fitsCount(image))
        return nullptr;
    m_updateQueue.push_back(UpdateEntry{handlers, m_state});
    return &m_updateQueue.back();
}

bool OtaExecutor::submitClientOta(int channel, const std::vector<std::uint8_t> &image, bool auth1, bool auth2,
                                  const OtaHandlers &handlers)
{
    std::lock_guard lock(m_mutex);
    UpdateEntry *entry = queueUpdate(image, handlers);
    if (!entry)
        return false;
    const OtaCallbacks table = updateTable(entry);
    ota_update_client(m_handle, channel, image.data(), static_cast<int>(image.size()), auth1, auth2, &table);
    return true;
}

bool OtaExecutor::submitDongleOta(const std::vector<std::uint8_t> &image, bool auth1, bool auth2,
                                  const OtaHandlers &handlers, bool *requiresPostStep)
{
    std::lock_guard lock(m_mutex);
    // Tested before queueUpdate(), so a refused call leaves no record behind in the queue.
    if (!requiresPostStep)
        return false;
    UpdateEntry *entry = queueUpdate(image, handlers);
    if (!entry)
        return false;
    const OtaCallbacks table = updateTable(entry);
    ota_update_dongle(m_handle, kDongleChannel, image.data(), static_cast<int>(image.size()), auth1, auth2, &table,
                      requiresPostStep);
    return true;
}

bool OtaExecutor::submitDongleSinglePost(const std::vector<std::uint8_t> &image, bool auth,
                                         const OtaHandlers &handlers)
{
    std::lock_guard lock(m_mutex);
    UpdateEntry *entry = queueUpdate(image, handlers);
    if (!entry)
        return false;
    const OtaCallbacks table = updateTable(entry);
    ota_update_dongle_single_post(m_handle, kDongleChannel, image.data(), static_cast<int>(image.size()), auth,
                                  &table);
    return true;
}

bool OtaExecutor::submitReadOnline(const ReadOnlineHandlers &handlers)
{
    std::lock_guard lock(m_mutex);
    if (!m_handle)
        return false;
    // The record goes into the list first, since the table needs its final address. Later
    // push_back() calls do not move it.
    m_readQueue.push_back(ReadEntry{handlers, m_state});
    const ReadOnlineCallbacks table{&m_readQueue.back(), onDongleInfo, onRefreshClientInfo, onReadError};
    read_online_device(m_handle, &table);
    return true;
}

// Runs the whole queue, so updates submitted earlier run as well, and an error in any of them
// makes the answer -1.
int OtaExecutor::readReceiverMode()
{
    int *slot = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_handle)
            return -1;
        // Starts at -1, so a query that is never answered reads as no answer. The list keeps the
        // address fixed while the library holds it.
        slot = &m_modeSlots.emplace_back(-1);
        generation = m_generation;
        if (!query_receiver_mode(m_handle, slot))
            return -1;
    }
    // Called outside the locked block above, because runAllTasks() takes the same mutex.
    const bool ok = runAllTasks().ok;
    std::lock_guard lock(m_mutex);
    // A reopen in between has dropped the slot with its executor.
    return ok && m_generation == generation ? *slot : -1;
}

OtaExecutor::RunResult OtaExecutor::runAllTasks()
{
    RunResult result;
    void *handle = nullptr;
    std::shared_ptr<CallbackState> state;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_handle) {
            result.errorMessage = "executor handle is null";
            return result;
        }
        // Copied under the lock, so the whole run works with one handle and reports into one state
        // even if the members are replaced.
        handle = m_handle;
        state = m_state;
        generation = m_generation;
    }
    // Runs without the mutex; otherwise a handler that calls isOpen() would block.
    runAllTask(handle);
    result.callbackFailed = state->failed;
    result.errorCode = state->errorCode;
    if (result.callbackFailed) {
        std::lock_guard lock(state->mutex);
        result.errorMessage = state->message;
    }
    // A run is ok when no callback reported an error and no handler threw. A throw gives ok false
    // with errorCode -100000.
    result.ok = !result.callbackFailed;
    std::lock_guard lock(m_mutex);
    // After a reset the lists belong to the new handle and must stay. Otherwise the records are
    // done with, and a fresh state keeps this run's failure out of the next. m_modeSlots is left
    // alone, since readReceiverMode() reads its slot after this returns.
    if (m_generation == generation && m_state == state) {
        m_readQueue.clear();
        m_updateQueue.clear();
        m_state = std::make_shared<CallbackState>();
    }
    return result;
}

std::vector<UsbDeviceInfo> OtaExecutor::listHidDevices()
{
    std::vector<UsbDeviceInfo> devices;
    // The first call, with null, asks only for the count; the second fills an array of that size.
    const int n = iterAllHidDevice(nullptr);
    if (n <= 0)
        return devices;
    std::vector<HidInterfaceInfo> items(static_cast<std::size_t>(n), HidInterfaceInfo{nullptr, nullptr, nullptr});
    const int m = iterAllHidDevice(items.data());
    // Devices can come or go between the two calls. If the counts differ, the result is an empty
    // list, not a partial one.
    if (m == n) {
        devices.reserve(items.size());
        for (const HidInterfaceInfo &i : items)
            devices.push_back({copyOf(i.hardwareId), copyOf(i.devicePath), copyOf(i.name)});
    }
    // Comes after the texts have been copied. The count is clamped to what was filled: with n = 3,
    // m = 2 releases two entries and m = -1 none.
    DestroyDeviceInfo(items.data(), std::max(0, std::min(m, n)));
    return devices;
}

std::string asciiLower(std::string text)
{
    // Compares ranges instead of calling tolower(), so the locale has no say and the bytes of
    // multi-byte UTF-8 characters pass unchanged.
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Matches the device path only, not the name or hardware id, and keeps the order. An empty hint is
// found in every path, so it keeps all devices.
std::vector<UsbDeviceInfo> filterHidDevicesByHint(const std::vector<UsbDeviceInfo> &devices, const std::string &hint)
{
    const std::string needle = asciiLower(hint);
    std::vector<UsbDeviceInfo> kept;
    for (const UsbDeviceInfo &d : devices)
        if (asciiLower(d.devicePath).find(needle) != std::string::npos)
            kept.push_back(d);
    return kept;
}

} // namespace OtaModule
