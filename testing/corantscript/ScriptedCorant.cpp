/*
 * Implements a C device API in memory, so that tests decide what its calls answer. A test calls
 * reset, adds interfaces and fills the Script; the extern "C" functions then take scripted answers
 * from the front of its lists. The task functions only queue a Task on an Executor, and its
 * callbacks and results come when runAllTask drains that queue. Calls and counts are recorded in
 * one shared State under a mutex, for the test to read back afterwards.
 */
#include "ScriptedCorant.h"

#include "platform/InMemoryUsbPlacement.h"

#include <cstring>
#include <deque>
#include <list>
#include <memory>

namespace ScriptedCorant {

namespace {

// One queued call. runAllTask tests mode first, then isUpdate; a task with neither is a read. The
// answer is chosen at queueing time, and the output pointers must stay valid until the task runs.
struct Task
{
    bool isUpdate = false;
    int *mode = nullptr; // a mode query
    int modeAnswer = 0;
    OtaCallbacks ota{};
    ReadOnlineCallbacks read{};
    UpdateCall call;
    bool *requiresPostStep = nullptr;
    UpdateBehaviour update;
    ReadBehaviour readBehaviour;
};

// What an ExecutorHandle points to. A deque keeps references valid while other tasks are added at
// the back or popped from the front, so a returned TaskReference holds until its own task is
// popped.
struct Executor
{
    std::string path;
    std::deque<Task> tasks;
};

struct State
{
    std::mutex mutex;
    Script script;
    // A list, so that pointers handed out by keep survive later additions; a growing vector could
    // move the text of short strings.
    std::list<std::string> strings;
    std::vector<UpdateCall> calls;
    std::vector<std::string> opened;
    int runs = 0;
    // Stays -1 until DestroyDeviceInfo is called.
    int destroyedCount = -1;
    std::shared_ptr<Platform::InMemoryUsbPlacement> placement;
};

State &state()
{
    static State s;
    return s;
}

// The caller must already hold the state's mutex; locking it again here would deadlock. The
// pointer lasts until reset.
char *keep(const std::string &text)
{
    State &s = state();
    s.strings.push_back(text);
    return s.strings.back().data();
}

// With the list {1, 0}, the first two calls give 1 and 0 and the third gives the fallback.
template <typename T>
T takeFront(std::vector<T> &list, T fallback)
{
    if (list.empty())
        return fallback;
    T first = std::move(list.front());
    list.erase(list.begin());
    return first;
}

} // namespace

UpdateBehaviour finishes()
{
    return [](const OtaCallbacks &t, const UpdateCall &, bool *) {
        if (t.onStart)
            t.onStart(t.userData);
        for (int p : {0, 50, 100})
            if (t.onProgress)
                t.onProgress(t.userData, p, 100);
        if (t.onFinish)
            t.onFinish(t.userData);
    };
}

// Stops at 10 of 100 with neither onFinish nor onError, so a caller has to notice that runAllTask
// returned without an outcome.
UpdateBehaviour endsSilently()
{
    return [](const OtaCallbacks &t, const UpdateCall &, bool *) {
        if (t.onStart)
            t.onStart(t.userData);
        if (t.onProgress)
            t.onProgress(t.userData, 10, 100);
    };
}

// Captures the message pointer, not the text, so the text must outlive the run; a string literal
// does.
UpdateBehaviour fails(int code, const char *message)
{
    return [code, message](const OtaCallbacks &t, const UpdateCall &, bool *) {
        if (t.onStart)
            t.onStart(t.userData);
        if (t.onError)
            t.onError(t.userData, code, message);
    };
}

// Sets the flag in place of calling onFinish. Only ota_update_dongle passes a flag; for the other
// updates this ends without any outcome.
UpdateBehaviour handsOverToPostStep()
{
    return [](const OtaCallbacks &t, const UpdateCall &, bool *post) {
        if (t.onStart)
            t.onStart(t.userData);
        if (t.onProgress)
            t.onProgress(t.userData, 40, 100);
        if (post)
            *post = true;
    };
}

// The closure owns a copy of the entries, so the array is valid during the callback. An empty list
// is sent as count 0 with a null pointer.
ReadBehaviour lists(std::vector<ClientInfoEntry> entries)
{
    return [entries](const ReadOnlineCallbacks &t) {
        if (t.onRefreshClientInfo)
            t.onRefreshClientInfo(t.userData, static_cast<int>(entries.size()),
                                  entries.empty() ? nullptr : entries.data());
    };
}

// Count and pointer go through unchecked, so a test can send a mismatched pair; the array must
// outlive the run.
ReadBehaviour listsRaw(int count, const ClientInfoEntry *entries)
{
    return [count, entries](const ReadOnlineCallbacks &t) {
        if (t.onRefreshClientInfo)
            t.onRefreshClientInfo(t.userData, count, entries);
    };
}

ClientInfoEntry entry(int id, const std::string &name)
{
    ClientInfoEntry e{};
    e.id = static_cast<std::uint8_t>(id);
    // Id 2 gives the bytes 32 to 37. The cast wraps from id 16 on, so id 17 gets the same address
    // as id 1.
    for (int i = 0; i < 6; ++i)
        e.address[i] = static_cast<std::uint8_t>(id * 16 + i);
    // The zeroed struct supplies the terminator when a long name is cut.
    std::strncpy(e.name, name.c_str(), sizeof e.name - 1);
    return e;
}

void reset()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // The interfaces point into strings, so both are cleared together.
    s.script = Script{};
    s.strings.clear();
    s.calls.clear();
    s.opened.clear();
    s.runs = 0;
    s.destroyedCount = -1;
    s.placement = std::make_shared<Platform::InMemoryUsbPlacement>();
    Platform::setUsbPlacement(s.placement);
}

void addInterface(const std::string &path, const std::string &name, const std::string &place)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Covers a test that did not call reset; later calls reuse the same placement, so places add
    // up.
    if (!s.placement) {
        s.placement = std::make_shared<Platform::InMemoryUsbPlacement>();
        Platform::setUsbPlacement(s.placement);
    }
    s.placement->setPlace(path, place);
    s.script.interfaces.push_back({keep("HID\\" + path), keep(path), keep(name)});
}

// The reference is used outside the mutex, so change the script only while no other thread is
// calling the API.
Script &script()
{
    return state().script;
}

std::vector<UpdateCall> updateCalls()
{
    std::lock_guard lock(state().mutex);
    return state().calls;
}

int runs()
{
    std::lock_guard lock(state().mutex);
    return state().runs;
}

int destroyedInfoCount()
{
    std::lock_guard lock(state().mutex);
    return state().destroyedCount;
}

std::vector<std::string> opened()
{
    std::lock_guard lock(state().mutex);
    return state().opened;
}

} // namespace ScriptedCorant

using namespace ScriptedCorant;

extern "C" {

ExecutorHandle CreateExecutorHandle(const char *devicePath)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!devicePath)
        return nullptr;
    bool ok = false;
    // With openable empty, any scripted interface opens. Otherwise openable alone decides, whether
    // or not the path is among the interfaces.
    if (s.script.openable.empty()) {
        for (const HidInterfaceInfo &i : s.script.interfaces)
            ok = ok || std::strcmp(i.devicePath, devicePath) == 0;
    } else {
        for (const std::string &p : s.script.openable)
            ok = ok || p == devicePath;
    }
    if (!ok)
        return nullptr;
    s.opened.push_back(devicePath);
    return new Executor{devicePath, {}};
}

void DestroyExecutorHandle(ExecutorHandle handle)
{
    delete static_cast<Executor *>(handle);
}

void runAllTask(ExecutorHandle handle)
{
    auto *e = static_cast<Executor *>(handle);
    if (!e)
        return;
    {
        std::lock_guard lock(state().mutex);
        ++state().runs;
    }
    // Each task is popped before it runs and the mutex is not held, so a callback may queue
    // further tasks, which this loop also runs, or read the recorded state.
    while (!e->tasks.empty()) {
        Task t = std::move(e->tasks.front());
        e->tasks.pop_front();
        if (t.mode)
            *t.mode = t.modeAnswer;
        else if (t.isUpdate)
            t.update(t.ota, t.call, t.requiresPostStep);
        else
            t.readBehaviour(t.read);
    }
}

int iterAllHidDevice(HidInterfaceInfo *out)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    const int real = static_cast<int>(s.script.interfaces.size());
    // Each call uses up one override, even with a null out. With 2 interfaces and an override of
    // 5, two entries are written and 5 is returned; a negative override writes nothing.
    const int reported = takeFront(s.script.countOverrides, real);
    if (out)
        for (int i = 0; i < std::min(real, std::max(reported, 0)); ++i)
            out[i] = s.script.interfaces[static_cast<std::size_t>(i)];
    return reported;
}

void DestroyDeviceInfo(HidInterfaceInfo *, int count)
{
    std::lock_guard lock(state().mutex);
    state().destroyedCount = count; // the strings belong to the script
}

uint16_t *getUtf16(const char *)
{
    return nullptr;
}

void FreeString(uint16_t *) {}

TaskReference read_online_device(ExecutorHandle handle, const ReadOnlineCallbacks *callbacks)
{
    auto *e = static_cast<Executor *>(handle);
    if (!e || !callbacks)
        return nullptr;
    Task t;
    t.read = *callbacks;
    {
        std::lock_guard lock(state().mutex);
        // Without a scripted read, the callback reports zero clients.
        t.readBehaviour = takeFront(state().script.reads, lists({}));
    }
    e->tasks.push_back(std::move(t));
    return &e->tasks.back();
}

TaskReference query_receiver_mode(ExecutorHandle handle, int *mode)
{
    auto *e = static_cast<Executor *>(handle);
    if (!e || !mode)
        return nullptr;
    Task t;
    t.mode = mode;
    {
        std::lock_guard lock(state().mutex);
        Script &script = state().script;
        // A path containing one of postModeKeys answers 1 by default, but a scripted mode takes
        // precedence.
        int byPath = 0;
        for (const std::string &key : script.postModeKeys)
            if (e->path.find(key) != std::string::npos)
                byPath = 1;
        t.modeAnswer = takeFront(script.modes, byPath);
    }
    e->tasks.push_back(std::move(t));
    return &e->tasks.back();
}

static TaskReference queueUpdate(ExecutorHandle handle, UpdateCall call, const OtaCallbacks *callbacks,
                                 bool *requiresPostStep)
{
    auto *e = static_cast<Executor *>(handle);
    if (!e || !callbacks)
        return nullptr;
    Task t;
    t.isUpdate = true;
    t.ota = *callbacks;
    t.requiresPostStep = requiresPostStep;
    call.handle = handle;
    t.call = call;
    {
        std::lock_guard lock(state().mutex);
        // Recorded on queueing, so updateCalls shows the call even if runAllTask never follows.
        state().calls.push_back(call);
        t.update = takeFront(state().script.updates, finishes());
    }
    e->tasks.push_back(std::move(t));
    return &e->tasks.back();
}

TaskReference ota_update_client(ExecutorHandle handle, int clientId, const uint8_t *image, int imageSize,
                                bool authBeforeUpdate, bool authAfterReconnect, const OtaCallbacks *callbacks)
{
    // The image is copied here, so the caller may free its buffer before the task runs.
    UpdateCall c{UpdateCall::Client, nullptr, clientId, std::vector<std::uint8_t>(image, image + imageSize),
                 authBeforeUpdate, authAfterReconnect};
    return queueUpdate(handle, std::move(c), callbacks, nullptr);
}

TaskReference ota_update_dongle(ExecutorHandle handle, int channel, const uint8_t *image, int imageSize,
                                bool authBeforeUpdate, bool authPostStage, const OtaCallbacks *callbacks,
                                bool *requiresPostStep)
{
    UpdateCall c{UpdateCall::Dongle, nullptr, channel, std::vector<std::uint8_t>(image, image + imageSize),
                 authBeforeUpdate, authPostStage};
    return queueUpdate(handle, std::move(c), callbacks, requiresPostStep);
}

TaskReference ota_update_dongle_single_post(ExecutorHandle handle, int channel, const uint8_t *image, int imageSize,
                                            bool authPostStage, const OtaCallbacks *callbacks)
{
    // The single flag goes into the first of the two authentication slots; the second is fixed to
    // false.
    UpdateCall c{UpdateCall::DonglePost, nullptr, channel, std::vector<std::uint8_t>(image, image + imageSize),
                 authPostStage, false};
    // The task is queued and will run although null is returned.
    queueUpdate(handle, std::move(c), callbacks, nullptr);
    return nullptr;
}

} // extern "C"
