#include "platform/PulseAudioSystem.h"

#include "platform/AudioListenerRegistry.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace Platform {

namespace {

constexpr const char *kListenTag = "kavro.listen=1";
constexpr const char *kLoopbackModule = "module-loopback";
constexpr int kListenLatencyMs = 30;
// New connections made because the server named no default it lists.
constexpr int kUnresolvedDefaultReconnects = 3;

struct CachedEndpoint
{
    AudioEndpointInfo info;
    pa_cvolume volume{};
    bool muted = false;
    // What the volume callbacks were last told, so that property-only
    // changes of an endpoint are not reported as volume changes.
    float notifiedVolume = 0.0f;
    bool notifiedMuted = false;
};

// Holds the main loop lock, unless the caller is the main loop thread (a
// listener calling back in), which holds it already.
class LoopLock
{
public:
    explicit LoopLock(pa_threaded_mainloop *loop) : m_loop(loop), m_locked(loop && !pa_threaded_mainloop_in_thread(loop))
    {
        if (m_locked)
            pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock()
    {
        if (m_locked)
            pa_threaded_mainloop_unlock(m_loop);
    }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
    bool m_locked;
};

float scalarOf(const pa_cvolume &v)
{
    const float s = float(pa_cvolume_max(&v)) / float(PA_VOLUME_NORM);
    return s > 1.0f ? 1.0f : s;
}

// "0124", "0x0124": USB ids as ALSA and PipeWire write them.
int parseUsbId(const char *text)
{
    if (!text)
        return -1;
    bool ok = false;
    QString s = QString::fromUtf8(text).trimmed();
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        s = s.mid(2);
    const int v = s.toInt(&ok, 16);
    return ok && v >= 0 && v <= 0xffff ? v : -1;
}

template <typename Info>
AudioEndpointInfo endpointInfoOf(const Info *i, AudioFlow flow)
{
    AudioEndpointInfo info;
    info.id = QString::fromUtf8(i->name);
    info.description = QString::fromUtf8(i->description ? i->description : i->name);
    info.flow = flow;
    info.active = !(i->active_port && i->active_port->available == PA_PORT_AVAILABLE_NO);
    info.sysfsPath = QString::fromUtf8(pa_proplist_gets(i->proplist, "sysfs.path"));
    info.vendorId = parseUsbId(pa_proplist_gets(i->proplist, "device.vendor.id"));
    info.productId = parseUsbId(pa_proplist_gets(i->proplist, "device.product.id"));
    return info;
}

bool isMonitorOfSink(const pa_sink_info *)
{
    return false;
}
bool isMonitorOfSink(const pa_source_info *i)
{
    return i->monitor_of_sink != PA_INVALID_INDEX;
}

// The writes of one kind to one endpoint: one in flight and the newest of
// the later ones waiting (a drag makes many), so a server that stops
// answering holds two values, not hundreds. Used under the main loop lock.
struct EndpointWrite
{
    PulseAudioSystem::Private *owner = nullptr;
    AudioFlow flow = AudioFlow::Render;
    uint32_t index = PA_INVALID_INDEX;
    bool inFlight = false;
    bool refused = false; // the server said no: its state is reported as it stands
    std::optional<pa_cvolume> nextVolume;
    std::optional<bool> nextMute;
};

// One listen loopback asked to go.
struct ListenUnload
{
    PulseAudioSystem::Private *owner = nullptr;
    uint32_t index = PA_INVALID_INDEX;
};

} // namespace

struct PulseAudioSystem::Private
{
    Timings timings;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    bool loopStarted = false;
    QByteArray serverName;
    // Reconnection, on the main loop thread: desktop sessions restart their
    // sound server, and a lost context never comes back by itself.
    pa_time_event *retryEvent = nullptr;
    int retryDelayMs = 0;
    bool stopping = false;
    // PipeWire's PulseAudio server can leave a connection made while its
    // session manager starts without a default for good ("@DEFAULT_SINK@"),
    // announcing no change when one is chosen, while new connections see
    // it. A default that stays unresolved is read over a new connection.
    pa_time_event *unresolvedEvent = nullptr;
    int unresolvedReconnects = 0;
    // What the notification clients were last told, on the main loop thread:
    // the server's default when the cache knows it, else nothing.
    QString notifiedSink;
    QString notifiedSource;

    // Connection progress, on the main loop thread.
    int initialPending = 0;
    std::atomic<bool> ready{false};

    // Writes of this process, under the main loop lock: keyed by direction,
    // endpoint index and kind (mute or volume).
    std::map<std::tuple<int, uint32_t, bool>, EndpointWrite> writes;
    // Listen loads and unloads not answered yet, and the state last asked for.
    int listenInFlight = 0;
    std::optional<bool> listenWanted;
    std::optional<QString> loadingArgument;
    std::map<uint32_t, ListenUnload> unloading;
    // Every write not answered yet, for the wait at close.
    std::mutex drainMutex;
    std::condition_variable drainCv;
    int unanswered = 0;

    // The cache, written on the main loop thread, read from anywhere.
    mutable std::mutex cacheMutex;
    std::map<uint32_t, CachedEndpoint> sinks;
    std::map<uint32_t, CachedEndpoint> sources;
    QString defaultSink;
    QString defaultSource;
    std::map<uint32_t, QString> listenModules; // index -> argument
    // Listen loopbacks whose unload the server accepted or was asked for: the
    // server removes a module a moment after it answers.
    std::set<uint32_t> listenGoing;

    AudioListenerRegistry listeners;

    ~Private()
    {
        // The main loop thread uses the context, the cache and the listener
        // lists: it is stopped before any of them is freed. Writes on their
        // way go out first (within a bound): at exit the last one unloads the
        // listen loopbacks, and closing drops what is not sent.
        if (loop && loopStarted) {
            {
                std::unique_lock lock(drainMutex);
                drainCv.wait_for(lock, std::chrono::milliseconds(std::max(timings.closeDrainMs, 0)),
                                 [this] { return unanswered == 0; });
            }
            pa_threaded_mainloop_lock(loop);
            stopping = true;
            if (retryEvent) {
                pa_threaded_mainloop_get_api(loop)->time_free(retryEvent);
                retryEvent = nullptr;
            }
            cancelUnresolvedCheck();
            if (context) {
                pa_context_set_state_callback(context, nullptr, nullptr);
                pa_context_set_subscribe_callback(context, nullptr, nullptr);
                pa_context_disconnect(context);
            }
            pa_threaded_mainloop_unlock(loop);
            pa_threaded_mainloop_stop(loop);
        } else if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
        }
        if (context)
            pa_context_unref(context);
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    std::map<uint32_t, CachedEndpoint> &table(AudioFlow flow) { return flow == AudioFlow::Capture ? sources : sinks; }
    const std::map<uint32_t, CachedEndpoint> &table(AudioFlow flow) const
    {
        return flow == AudioFlow::Capture ? sources : sinks;
    }

    // Call with cacheMutex held.
    const CachedEndpoint *findLocked(AudioFlow flow, const QString &id, uint32_t *index = nullptr) const
    {
        for (const auto &[idx, e] : table(flow))
            if (e.info.id == id) {
                if (index)
                    *index = idx;
                return &e;
            }
        return nullptr;
    }

    // Main loop thread, or before the loop runs. A context that cannot even
    // start connecting is retried like one that failed.
    void connectContext()
    {
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "KAVRO");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.tessal.kavro");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "KAVRO", props);
        pa_proplist_free(props);
        if (!context) {
            scheduleRetry();
            return;
        }
        pa_context_set_state_callback(context, &Private::onState, this);
        if (pa_context_connect(context, serverName.isEmpty() ? nullptr : serverName.constData(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr)
            < 0)
            scheduleRetry();
    }

    // The next attempt after a bounded, doubling pause.
    void scheduleRetry()
    {
        if (stopping || retryEvent || !loopStarted || timings.reconnectFirstMs <= 0)
            return;
        retryDelayMs = retryDelayMs <= 0 ? timings.reconnectFirstMs
                                         : std::min(retryDelayMs * 2, std::max(timings.reconnectMaxMs, 1));
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(retryDelayMs) * PA_USEC_PER_MSEC);
        retryEvent = pa_threaded_mainloop_get_api(loop)->time_new(pa_threaded_mainloop_get_api(loop), &when,
                                                                   &Private::onRetry, this);
    }

    static void onRetry(pa_mainloop_api *api, pa_time_event *e, const timeval *, void *userdata)
    {
        auto *self = static_cast<Private *>(userdata);
        api->time_free(e);
        self->retryEvent = nullptr;
        if (!self->stopping)
            self->connectContext();
    }

    void initialStepDone()
    {
        if (--initialPending != 0)
            return;
        ready = true;
        retryDelayMs = 0;
        // Listeners that saw the server go (or never saw it) bind now.
        followDefaults(true);
        listeners.notifyListen();
        listeners.notifyEndpoints();
    }

    // Main loop thread. Tells the listeners of a default that changed, also
    // when only the cache changed: a server may name its default before it
    // announces the endpoint, and an endpoint that goes takes its default.
    void followDefaults(bool always = false)
    {
        if (!ready)
            return;
        QString sink, source;
        bool unresolved = false;
        {
            std::lock_guard lock(cacheMutex);
            if (findLocked(AudioFlow::Render, defaultSink))
                sink = defaultSink;
            if (findLocked(AudioFlow::Capture, defaultSource))
                source = defaultSource;
            unresolved = (sink.isEmpty() && !sinks.empty()) || (source.isEmpty() && !sources.empty());
        }
        if (always || sink != notifiedSink) {
            notifiedSink = sink;
            fireDefault(AudioFlow::Render, sink);
        }
        if (always || source != notifiedSource) {
            notifiedSource = source;
            fireDefault(AudioFlow::Capture, source);
        }
        if (!unresolved) {
            unresolvedReconnects = 0;
            cancelUnresolvedCheck();
        } else if (!unresolvedEvent && !stopping && timings.unresolvedDefaultMs > 0
                   && unresolvedReconnects < kUnresolvedDefaultReconnects) {
            timeval when{};
            pa_timeval_add(pa_gettimeofday(&when),
                           pa_usec_t(timings.unresolvedDefaultMs << unresolvedReconnects) * PA_USEC_PER_MSEC);
            unresolvedEvent = pa_threaded_mainloop_get_api(loop)->time_new(pa_threaded_mainloop_get_api(loop),
                                                                            &when, &Private::onUnresolved, this);
        }
    }

    void cancelUnresolvedCheck()
    {
        if (unresolvedEvent) {
            pa_threaded_mainloop_get_api(loop)->time_free(unresolvedEvent);
            unresolvedEvent = nullptr;
        }
    }

    static void onUnresolved(pa_mainloop_api *api, pa_time_event *e, const timeval *, void *userdata)
    {
        auto *self = static_cast<Private *>(userdata);
        api->time_free(e);
        self->unresolvedEvent = nullptr;
        if (self->stopping || !self->ready)
            return;
        ++self->unresolvedReconnects;
        self->dropConnection();
        self->connectContext();
    }

    // Main loop thread: forget the server's state; listeners bound to it
    // rebind to nothing rather than keep dead controls.
    void dropConnection()
    {
        const bool wasReady = ready.exchange(false);
        cancelUnresolvedCheck();
        {
            std::lock_guard lock(cacheMutex);
            sinks.clear();
            sources.clear();
            listenModules.clear();
            listenGoing.clear();
            defaultSink.clear();
            defaultSource.clear();
        }
        notifiedSink.clear();
        notifiedSource.clear();
        // The context's operations end with it, their callbacks uncalled.
        writes.clear();
        listenInFlight = 0;
        listenWanted.reset();
        loadingArgument.reset();
        unloading.clear();
        {
            std::lock_guard lock(drainMutex);
            unanswered = 0;
            drainCv.notify_all();
        }
        if (wasReady) {
            fireDefault(AudioFlow::Render, {});
            fireDefault(AudioFlow::Capture, {});
            listeners.notifyListen();
            listeners.notifyEndpoints();
        }
    }

    void fireDefault(AudioFlow flow, const QString &id)
    {
        // The server has one default per direction; it stands for every role.
        for (AudioRole role : {AudioRole::Console, AudioRole::Multimedia, AudioRole::Communications})
            listeners.notifyDefault(flow, role, id);
    }

    template <typename Info>
    void storeEndpoint(AudioFlow flow, const Info *i)
    {
        AudioEndpointInfo info = endpointInfoOf(i, flow);
        info.monitor = isMonitorOfSink(i);
        const float scalar = scalarOf(i->volume);
        const bool muted = i->mute != 0;
        bool changed = false;
        // The echoes of this process's own writes still on their way are not
        // passed on: the page shows what was asked for until the last one
        // is answered.
        const bool ownWrites = writesPending(flow, i->index);
        const bool refused = !ownWrites && takeRefused(flow, i->index);
        bool listChanged = false;
        {
            std::lock_guard lock(cacheMutex);
            auto &t = table(flow);
            auto it = t.find(i->index);
            // An endpoint that came, or changed what the device lists show.
            listChanged = it == t.end() || it->second.info.id != info.id || it->second.info.active != info.active
                          || it->second.info.description != info.description;
            if (it == t.end()) {
                CachedEndpoint e;
                e.notifiedVolume = scalar;
                e.notifiedMuted = muted;
                it = t.emplace(i->index, e).first;
            } else if (refused
                       || (!ownWrites
                           && (it->second.notifiedVolume != scalar || it->second.notifiedMuted != muted))) {
                changed = true;
                it->second.notifiedVolume = scalar;
                it->second.notifiedMuted = muted;
            }
            it->second.info = info;
            it->second.volume = i->volume;
            it->second.muted = muted;
        }
        if (changed)
            listeners.notifyVolume(flow, info.id, scalar, muted);
        if (listChanged && ready)
            listeners.notifyEndpoints();
        followDefaults();
    }

    // Main loop callbacks; `userdata` is the Private.
    static void onState(pa_context *c, void *userdata)
    {
        auto *self = static_cast<Private *>(userdata);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY: {
            pa_context_set_subscribe_callback(c, &Private::onEvent, self);
            const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK
                                                     | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_MODULE);
            self->initialPending = 5;
            unrefOp(pa_context_subscribe(c, mask, &Private::onInitialSuccess, self));
            unrefOp(pa_context_get_server_info(c, &Private::onInitialServer, self));
            unrefOp(pa_context_get_sink_info_list(c, &Private::onInitialSink, self));
            unrefOp(pa_context_get_source_info_list(c, &Private::onInitialSource, self));
            unrefOp(pa_context_get_module_info_list(c, &Private::onInitialModule, self));
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->dropConnection();
            self->unresolvedReconnects = 0; // the next server may be a new one
            self->scheduleRetry();
            break;
        default:
            break;
        }
    }

    static void unrefOp(pa_operation *op)
    {
        if (op)
            pa_operation_unref(op);
    }

    static void onInitialSuccess(pa_context *, int, void *userdata) { static_cast<Private *>(userdata)->initialStepDone(); }

    static void onInitialServer(pa_context *c, const pa_server_info *i, void *userdata)
    {
        onServer(c, i, userdata);
        static_cast<Private *>(userdata)->initialStepDone();
    }

    static void onServer(pa_context *, const pa_server_info *i, void *userdata)
    {
        auto *self = static_cast<Private *>(userdata);
        if (!i)
            return;
        {
            std::lock_guard lock(self->cacheMutex);
            self->defaultSink = QString::fromUtf8(i->default_sink_name);
            self->defaultSource = QString::fromUtf8(i->default_source_name);
        }
        self->followDefaults();
    }

    static void onInitialSink(pa_context *c, const pa_sink_info *i, int eol, void *userdata)
    {
        onSink(c, i, eol, userdata);
        if (eol != 0)
            static_cast<Private *>(userdata)->initialStepDone();
    }
    static void onSink(pa_context *, const pa_sink_info *i, int eol, void *userdata)
    {
        if (eol == 0 && i)
            static_cast<Private *>(userdata)->storeEndpoint(AudioFlow::Render, i);
    }
    static void onInitialSource(pa_context *c, const pa_source_info *i, int eol, void *userdata)
    {
        onSource(c, i, eol, userdata);
        if (eol != 0)
            static_cast<Private *>(userdata)->initialStepDone();
    }
    static void onSource(pa_context *, const pa_source_info *i, int eol, void *userdata)
    {
        if (eol == 0 && i)
            static_cast<Private *>(userdata)->storeEndpoint(AudioFlow::Capture, i);
    }
    static void onInitialModule(pa_context *c, const pa_module_info *i, int eol, void *userdata)
    {
        onModule(c, i, eol, userdata);
        if (eol != 0)
            static_cast<Private *>(userdata)->initialStepDone();
    }
    static void onModule(pa_context *, const pa_module_info *i, int eol, void *userdata)
    {
        auto *self = static_cast<Private *>(userdata);
        if (eol != 0 || !i || !i->name || !i->argument || qstrcmp(i->name, kLoopbackModule) != 0)
            return;
        const QString argument = QString::fromUtf8(i->argument);
        if (!argument.contains(QLatin1String(kListenTag)))
            return;
        {
            std::lock_guard lock(self->cacheMutex);
            self->listenModules[i->index] = argument;
        }
        self->listenChanged();
    }

    // Main loop thread: another client, a source that left or this
    // process's own answered write changed what is loaded.
    void listenChanged()
    {
        if (ready && listenInFlight == 0)
            listeners.notifyListen();
    }

    static void onEvent(pa_context *c, pa_subscription_event_type_t t, uint32_t index, void *userdata)
    {
        auto *self = static_cast<Private *>(userdata);
        const int facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const bool removed = (t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
        // A session manager that comes after the last new connection (at a
        // slow login) changes endpoints as it starts: that earns the
        // unresolved default a new round of connections.
        if (facility != PA_SUBSCRIPTION_EVENT_MODULE && self->unresolvedReconnects >= kUnresolvedDefaultReconnects)
            self->unresolvedReconnects = 0;
        switch (facility) {
        case PA_SUBSCRIPTION_EVENT_SERVER:
            unrefOp(pa_context_get_server_info(c, &Private::onServer, self));
            break;
        case PA_SUBSCRIPTION_EVENT_SINK:
            if (removed) {
                bool gone = false;
                {
                    std::lock_guard lock(self->cacheMutex);
                    gone = self->sinks.erase(index) > 0;
                }
                if (gone && self->ready)
                    self->listeners.notifyEndpoints();
                self->followDefaults();
            } else {
                unrefOp(pa_context_get_sink_info_by_index(c, index, &Private::onSink, self));
            }
            break;
        case PA_SUBSCRIPTION_EVENT_SOURCE:
            if (removed) {
                bool gone = false;
                {
                    std::lock_guard lock(self->cacheMutex);
                    gone = self->sources.erase(index) > 0;
                }
                if (gone && self->ready)
                    self->listeners.notifyEndpoints();
                self->followDefaults();
            } else {
                unrefOp(pa_context_get_source_info_by_index(c, index, &Private::onSource, self));
            }
            break;
        case PA_SUBSCRIPTION_EVENT_MODULE:
            if (removed) {
                bool listen = false;
                {
                    std::lock_guard lock(self->cacheMutex);
                    listen = self->listenModules.erase(index) > 0;
                    self->listenGoing.erase(index);
                }
                if (listen)
                    self->listenChanged();
            } else {
                unrefOp(pa_context_get_module_info(c, index, &Private::onModule, self));
            }
            break;
        default:
            break;
        }
    }

    // Main loop thread (or under its lock).
    bool writesPending(AudioFlow flow, uint32_t index) const
    {
        for (bool mute : {false, true}) {
            const auto it = writes.find({int(flow), index, mute});
            if (it != writes.end() && (it->second.inFlight || it->second.nextVolume || it->second.nextMute))
                return true;
        }
        return false;
    }

    void countWrite(int delta)
    {
        std::lock_guard lock(drainMutex);
        unanswered = std::max(unanswered + delta, 0);
        if (unanswered == 0)
            drainCv.notify_all();
    }

    // Under the main loop lock: sends the write waiting in `w`.
    bool sendWrite(EndpointWrite &w)
    {
        const bool capture = w.flow == AudioFlow::Capture;
        pa_operation *op = nullptr;
        if (w.nextMute) {
            const int muted = *w.nextMute;
            w.nextMute.reset();
            op = capture ? pa_context_set_source_mute_by_index(context, w.index, muted, &Private::onWriteDone, &w)
                         : pa_context_set_sink_mute_by_index(context, w.index, muted, &Private::onWriteDone, &w);
        } else if (w.nextVolume) {
            const pa_cvolume cv = *w.nextVolume;
            w.nextVolume.reset();
            op = capture ? pa_context_set_source_volume_by_index(context, w.index, &cv, &Private::onWriteDone, &w)
                         : pa_context_set_sink_volume_by_index(context, w.index, &cv, &Private::onWriteDone, &w);
        }
        if (!op)
            return false;
        pa_operation_unref(op);
        w.inFlight = true;
        countWrite(1);
        return true;
    }

    // Main loop thread. A write answered: the next waiting one goes out, or,
    // with none left, the endpoint is read again. That answer comes after the
    // server's own events for the writes, so it holds where they ended; the
    // callbacks hear it when it differs from what they were told, or when a
    // write was refused (the page goes back to the server's state).
    static void onWriteDone(pa_context *c, int success, void *userdata)
    {
        auto &w = *static_cast<EndpointWrite *>(userdata);
        Private *self = w.owner;
        w.inFlight = false;
        w.refused = w.refused || !success;
        self->countWrite(-1);
        if ((w.nextMute || w.nextVolume) && self->sendWrite(w))
            return;
        if (self->writesPending(w.flow, w.index))
            return;
        unrefOp(w.flow == AudioFlow::Capture ? pa_context_get_source_info_by_index(c, w.index, &Private::onSource, self)
                                             : pa_context_get_sink_info_by_index(c, w.index, &Private::onSink, self));
    }

    // Main loop thread: whether a write to the endpoint was refused since it
    // was last reported; the mark is taken.
    bool takeRefused(AudioFlow flow, uint32_t index)
    {
        bool refused = false;
        for (bool mute : {false, true}) {
            const auto it = writes.find({int(flow), index, mute});
            if (it != writes.end() && it->second.refused) {
                refused = true;
                it->second.refused = false;
            }
        }
        return refused;
    }

    // Any thread. Queues the write; true when it is on its way.
    template <typename Fill>
    bool queueWrite(AudioFlow flow, const QString &id, bool mute, Fill fill)
    {
        LoopLock lock(loop);
        if (!ready || !context)
            return false;
        uint32_t idx = PA_INVALID_INDEX;
        pa_cvolume current;
        {
            std::lock_guard cache(cacheMutex);
            const CachedEndpoint *e = findLocked(flow, id, &idx);
            if (!e)
                return false;
            current = e->volume;
        }
        EndpointWrite &w = writes[{int(flow), idx, mute}];
        w.owner = this;
        w.flow = flow;
        w.index = idx;
        if (!fill(w, current))
            return false;
        if (w.inFlight || sendWrite(w))
            return true;
        w.nextMute.reset();
        w.nextVolume.reset();
        return false;
    }

    bool setVolume(AudioFlow flow, const QString &id, float level)
    {
        const float clamped = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level);
        return queueWrite(flow, id, false, [&](EndpointWrite &w, pa_cvolume cv) {
            // Scaling keeps the ratio between the channels (the balance).
            if (!pa_cvolume_scale(&cv, pa_volume_t(std::lround(double(clamped) * PA_VOLUME_NORM))))
                return false;
            w.nextVolume = cv;
            return true;
        });
    }

    bool setMute(AudioFlow flow, const QString &id, bool muted)
    {
        return queueWrite(flow, id, true, [&](EndpointWrite &w, const pa_cvolume &) {
            w.nextMute = muted;
            return true;
        });
    }

    // Listen writes, under the main loop lock.
    bool startListenOperation(pa_operation *op)
    {
        if (!op)
            return false;
        pa_operation_unref(op);
        ++listenInFlight;
        countWrite(1);
        return true;
    }

    void unloadListen(uint32_t index)
    {
        if (unloading.count(index))
            return;
        ListenUnload &u = unloading[index];
        u.owner = this;
        u.index = index;
        if (!startListenOperation(pa_context_unload_module(context, index, &Private::onListenUnloaded, &u))) {
            unloading.erase(index);
            return;
        }
        std::lock_guard lock(cacheMutex);
        listenGoing.insert(index);
    }

    void listenAnswered()
    {
        --listenInFlight;
        countWrite(-1);
        if (listenInFlight == 0)
            listeners.notifyListen();
    }

    static void onListenLoaded(pa_context *, uint32_t index, void *userdata)
    {
        auto *self = static_cast<Private *>(userdata);
        const QString argument = self->loadingArgument.value_or(QString());
        self->loadingArgument.reset();
        if (index != PA_INVALID_INDEX) {
            {
                std::lock_guard lock(self->cacheMutex);
                self->listenModules[index] = argument;
            }
            // Switched off while it loaded: it goes again.
            if (self->listenWanted == false)
                self->unloadListen(index);
        }
        self->listenAnswered();
    }

    static void onListenUnloaded(pa_context *, int success, void *userdata)
    {
        auto *u = static_cast<ListenUnload *>(userdata);
        Private *self = u->owner;
        const uint32_t index = u->index;
        self->unloading.erase(index); // frees *u
        if (!success) {
            std::lock_guard lock(self->cacheMutex);
            self->listenGoing.erase(index);
        }
        self->listenAnswered();
    }

    // Under cacheMutex.
    bool listeningLocked() const
    {
        for (const auto &[idx, arg] : listenModules)
            if (!listenGoing.count(idx))
                return true;
        return false;
    }
};

namespace {

class PulseEndpointVolume final : public AudioEndpointVolume
{
public:
    PulseEndpointVolume(std::shared_ptr<PulseAudioSystem::Private> d, AudioFlow flow, QString id)
        : d(std::move(d)), m_flow(flow), m_id(std::move(id))
    {
    }

    std::optional<float> masterVolumeLevelScalar() const override
    {
        std::lock_guard lock(d->cacheMutex);
        const CachedEndpoint *e = d->findLocked(m_flow, m_id);
        if (!e)
            return std::nullopt;
        return scalarOf(e->volume);
    }
    std::optional<bool> mute() const override
    {
        std::lock_guard lock(d->cacheMutex);
        const CachedEndpoint *e = d->findLocked(m_flow, m_id);
        if (!e)
            return std::nullopt;
        return e->muted;
    }
    bool setMasterVolumeLevelScalar(float level) override { return d->setVolume(m_flow, m_id, level); }
    bool setMute(bool muted) override { return d->setMute(m_flow, m_id, muted); }
    void registerControlChangeNotify(std::shared_ptr<AudioEndpointVolumeCallback> callback) override
    {
        d->listeners.addVolumeCallback(m_flow, m_id, std::move(callback));
    }
    void unregisterControlChangeNotify(const std::shared_ptr<AudioEndpointVolumeCallback> &callback) override
    {
        d->listeners.removeVolumeCallback(callback);
    }

private:
    std::shared_ptr<PulseAudioSystem::Private> d;
    AudioFlow m_flow;
    QString m_id;
};

} // namespace

PulseAudioSystem::PulseAudioSystem(const QString &server, Timings timings) : d(std::make_shared<Private>())
{
    d->timings = timings;
    d->serverName = server.toUtf8();
    d->loop = pa_threaded_mainloop_new();
    if (!d->loop)
        return;
    if (pa_threaded_mainloop_start(d->loop) < 0)
        return;
    d->loopStarted = true;
    pa_threaded_mainloop_lock(d->loop);
    d->connectContext();
    pa_threaded_mainloop_unlock(d->loop);
}

PulseAudioSystem::~PulseAudioSystem() = default;

bool PulseAudioSystem::isAvailable() const
{
    return d->ready;
}

QString PulseAudioSystem::defaultAudioEndpoint(AudioFlow flow, AudioRole) const
{
    if (flow == AudioFlow::All)
        return {};
    std::lock_guard lock(d->cacheMutex);
    const QString &name = flow == AudioFlow::Capture ? d->defaultSource : d->defaultSink;
    return d->findLocked(flow, name) ? name : QString();
}

std::shared_ptr<AudioEndpointVolume> PulseAudioSystem::activateEndpointVolume(AudioFlow flow, const QString &endpointId)
{
    if (flow == AudioFlow::All || !d->ready)
        return nullptr;
    {
        std::lock_guard lock(d->cacheMutex);
        if (!d->findLocked(flow, endpointId))
            return nullptr;
    }
    return std::make_shared<PulseEndpointVolume>(d, flow, endpointId);
}

void PulseAudioSystem::registerEndpointNotificationCallback(std::shared_ptr<AudioNotificationClient> client)
{
    d->listeners.addClient(std::move(client));
}

void PulseAudioSystem::unregisterEndpointNotificationCallback(const std::shared_ptr<AudioNotificationClient> &client)
{
    d->listeners.removeClient(client);
}

namespace {

QString quotedSource(const QString &sourceName)
{
    QString quoted = sourceName;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QStringLiteral("source=\"%1\" ").arg(quoted);
}

// A listen loopback of this source, whatever else its argument carries (an
// older one has no latency): the source first, and the tag.
bool isListenModuleOf(const QString &argument, const QString &sourceName)
{
    return argument.startsWith(quotedSource(sourceName)) && argument.contains(QLatin1String(kListenTag));
}

} // namespace

QString PulseAudioSystem::listenModuleArgument(const QString &sourceName)
{
    // Listening is for hearing oneself: the module's 200 ms default is an echo.
    return quotedSource(sourceName)
        + QStringLiteral("source_dont_move=true latency_msec=%1 sink_input_properties=%2")
              .arg(QString::number(kListenLatencyMs), QLatin1String(kListenTag));
}

std::optional<bool> PulseAudioSystem::listenToThisDevice() const
{
    if (!d->ready)
        return std::nullopt;
    std::lock_guard lock(d->cacheMutex);
    return d->listeningLocked();
}

bool PulseAudioSystem::setListenToThisDevice(bool enabled)
{
    LoopLock loopLock(d->loop);
    if (!d->ready || !d->context)
        return false;
    QString argument;
    bool loadedForSource = false;
    std::vector<uint32_t> loaded;
    {
        std::lock_guard lock(d->cacheMutex);
        const CachedEndpoint *source =
            d->defaultSource.isEmpty() ? nullptr : d->findLocked(AudioFlow::Capture, d->defaultSource);
        // A sink's monitor looped back into the default sink (on a machine
        // without a microphone: that very sink) is an echo loop.
        if (enabled && (!source || source->info.monitor))
            return false;
        if (source)
            argument = listenModuleArgument(d->defaultSource);
        for (const auto &[idx, arg] : d->listenModules) {
            if (d->listenGoing.count(idx))
                continue;
            loaded.push_back(idx);
            loadedForSource = loadedForSource || (source && isListenModuleOf(arg, d->defaultSource));
        }
    }
    d->listenWanted = enabled;
    if (!enabled) {
        // Every loopback of ours, whichever source it was loaded for.
        for (uint32_t idx : loaded)
            d->unloadListen(idx);
        return true;
    }
    // One load at a time: a second one would leave two loopbacks.
    if (loadedForSource || d->loadingArgument)
        return true;
    const QByteArray arg = argument.toUtf8();
    if (!d->startListenOperation(
            pa_context_load_module(d->context, kLoopbackModule, arg.constData(), &Private::onListenLoaded, d.get())))
        return false;
    d->loadingArgument = argument;
    return true;
}

QList<AudioEndpointInfo> PulseAudioSystem::endpoints() const
{
    QList<AudioEndpointInfo> out;
    std::lock_guard lock(d->cacheMutex);
    for (const auto &[idx, e] : d->sinks)
        out.append(e.info);
    for (const auto &[idx, e] : d->sources)
        out.append(e.info);
    return out;
}

} // namespace Platform
