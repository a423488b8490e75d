/*
 * Simulates an audio server in memory: endpoints, defaults and loopbacks live in one shared state,
 * which a test can change, make fail or make slow to answer. Writes are first accepted or refused
 * under the lock, then applied and reported by a closure that runs at once or is held until the
 * system answers again. Notifications go out after the lock is released, because the mutex is not
 * recursive and a callback may call back in. Endpoint handles share the state and find their
 * endpoint anew on each call. An optional thread floods the listeners with notifications.
 */
#include "platform/InMemoryAudioSystem.h"

#include "platform/AudioListenerRegistry.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace Platform {

namespace {

struct Endpoint
{
    AudioEndpointInfo info;
    float volume = 0.5f;
    bool muted = false;
};

// Everything but Capture gives 0, AudioFlow::All included, so defaultAudioEndpoint() and
// activateEndpointVolume() turn All away before they get here.
int flowIndex(AudioFlow flow) { return flow == AudioFlow::Capture ? 1 : 0; }

} // namespace

// Held by shared_ptr so that endpoint handles and the notifier thread can go on using it, while
// queued answers keep weak references.
struct InMemoryAudioSystem::State
{
    // Guards the plain fields below. The listeners and the counter are used without it.
    mutable std::mutex mutex;
    bool available = true;
    bool answering = true;
    std::vector<Endpoint> endpoints;
    // Indexed by flowIndex(), then by role. An id here need not belong to an existing endpoint.
    QString defaults[2][3];
    // Failures are set per call and direction: SetMute failing for recording alone is the one pair
    // (int(Call::SetMute), 1), and playback still works.
    std::set<std::pair<int, int>> failing; // (call, flow index)
    QSet<QString> loopbacks;               // recording endpoints listened to
    // Writes taken while not answering; each answers itself, unlocked.
    std::vector<std::function<void()>> held;
    AudioListenerRegistry listeners;
    // Atomic because the notifier thread and the callers' threads raise it without the mutex.
    std::atomic<quint64> fired{0};

    // Call with the lock held, as setFailing() may change the set from another thread.
    bool fails(Call call, AudioFlow flow) const
    {
        return failing.count({int(call), flowIndex(flow)}) > 0;
    }
    // The pointer is good only while the lock is held, since adding or removing an endpoint can
    // move the others. Availability is ignored here; reachable() adds that check.
    Endpoint *find(AudioFlow flow, const QString &id)
    {
        for (auto &e : endpoints)
            if (e.info.flow == flow && e.info.id == id)
                return &e;
        return nullptr;
    }
    // Call with the lock held.
    Endpoint *reachable(AudioFlow flow, const QString &id) { return available ? find(flow, id) : nullptr; }
    // Listening follows the Console role alone; the defaults of the other roles have no effect on
    // it.
    QString defaultCapture() const { return defaults[1][int(AudioRole::Console)]; }

    // Called without the lock so that callbacks may call back in.
    void fireVolume(AudioFlow flow, const QString &id, float volume, bool muted)
    {
        listeners.notifyVolume(flow, id, volume, muted);
        fired.fetch_add(1);
    }
    void fireDefault(AudioFlow flow, AudioRole role, const QString &id)
    {
        listeners.notifyDefault(flow, role, id);
        fired.fetch_add(1);
    }
    void fireListen()
    {
        listeners.notifyListen();
        fired.fetch_add(1);
    }

    // One endpoint write: applied and reported, or, refused, the endpoint's
    // state reported as it stands. Unlocked.
    void answerWrite(Call call, AudioFlow flow, const QString &id, const std::function<void(Endpoint &)> &apply)
    {
        // Copied out under the lock, so that the report can be sent after unlocking without
        // touching the endpoint again.
        float volume;
        bool muted;
        {
            std::lock_guard lock(mutex);
            Endpoint *e = reachable(flow, id);
            // The endpoint may have gone while the write was held; then nothing is applied or
            // reported.
            if (!e)
                return;
            // Asked again although takeWrite() did so already: a held write can be refused by a
            // setFailing() made in the meantime. The listeners then hear the old values.
            if (!fails(call, flow))
                apply(*e);
            volume = e->volume;
            muted = e->muted;
        }
        fireVolume(flow, id, volume, muted);
    }

    // Taken: answered now, or held until answering. Call with the lock held;
    // false when refused at once.
    bool takeWrite(Call call, AudioFlow flow, const QString &id, std::function<void()> answer, bool *answerNow)
    {
        *answerNow = false;
        // A refusal here reaches the caller as false and sends no notification, unlike one found
        // later in answerWrite().
        if (!reachable(flow, id) || fails(call, flow))
            return false;
        if (answering)
            *answerNow = true;
        else
            held.push_back(std::move(answer));
        return true;
    }
};

namespace {

// Keeps the flow and id rather than a pointer to the endpoint. After a removal the reads give
// nullopt and the writes false, and the same handle works again once an endpoint with that id is
// added.
class InMemoryEndpointVolume final : public AudioEndpointVolume
{
public:
    InMemoryEndpointVolume(std::shared_ptr<InMemoryAudioSystem::State> state, AudioFlow flow, QString id)
        : m_state(std::move(state)), m_flow(flow), m_id(std::move(id))
    {
    }

    std::optional<float> masterVolumeLevelScalar() const override
    {
        std::lock_guard lock(m_state->mutex);
        const Endpoint *e = m_state->reachable(m_flow, m_id);
        if (!e || m_state->fails(InMemoryAudioSystem::Call::GetVolume, m_flow))
            return std::nullopt;
        return e->volume;
    }
    std::optional<bool> mute() const override
    {
        std::lock_guard lock(m_state->mutex);
        const Endpoint *e = m_state->reachable(m_flow, m_id);
        if (!e || m_state->fails(InMemoryAudioSystem::Call::GetMute, m_flow))
            return std::nullopt;
        return e->muted;
    }
    bool setMasterVolumeLevelScalar(float level) override
    {
        // The level is stored as given, without clamping to 0..1.
        return write(InMemoryAudioSystem::Call::SetVolume, [level](Endpoint &e) { e.volume = level; });
    }
    bool setMute(bool on) override
    {
        return write(InMemoryAudioSystem::Call::SetMute, [on](Endpoint &e) { e.muted = on; });
    }
    void registerControlChangeNotify(std::shared_ptr<AudioEndpointVolumeCallback> callback) override
    {
        m_state->listeners.addVolumeCallback(m_flow, m_id, std::move(callback));
    }
    void unregisterControlChangeNotify(const std::shared_ptr<AudioEndpointVolumeCallback> &callback) override
    {
        m_state->listeners.removeVolumeCallback(callback);
    }

private:
    bool write(InMemoryAudioSystem::Call call, std::function<void(Endpoint &)> apply)
    {
        // Captures copies instead of this, because a held answer may run after the handle is gone.
        // The state is held weakly: the closure can sit in the state's own held list, where a
        // strong reference would be a cycle that keeps the state alive.
        auto answer = [state = std::weak_ptr(m_state), call, flow = m_flow, id = m_id, apply] {
            if (const auto s = state.lock())
                s->answerWrite(call, flow, id, apply);
        };
        bool answerNow = false;
        {
            // The lock must end with this block, since answer() takes the same mutex and then runs
            // callbacks.
            std::lock_guard lock(m_state->mutex);
            if (!m_state->takeWrite(call, m_flow, m_id, answer, &answerNow))
                return false;
        }
        if (answerNow)
            answer();
        return true;
    }

    std::shared_ptr<InMemoryAudioSystem::State> m_state;
    AudioFlow m_flow;
    QString m_id;
};

} // namespace

InMemoryAudioSystem::InMemoryAudioSystem() : m_state(std::make_shared<State>()) {}

InMemoryAudioSystem::~InMemoryAudioSystem()
{
    // The thread reads the state: it ends before anything is freed.
    stopNotifierThread();
}

// Going away drops the loopbacks and the unanswered writes, which are then not reported. Endpoints
// and defaults are kept, so coming back reports the old Console defaults again, while listening
// stays off. Setting the present value again does nothing.
void InMemoryAudioSystem::setAvailable(bool available)
{
    QString defaults[2];
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->available == available)
            return;
        m_state->available = available;
        if (!available) {
            m_state->loopbacks.clear();
            m_state->held.clear();
        }
        // While unavailable both directions are reported with an empty id, matching what
        // defaultAudioEndpoint() returns then.
        for (int f = 0; f < 2; ++f)
            defaults[f] = available ? m_state->defaults[f][int(AudioRole::Console)] : QString();
    }
    m_state->fireDefault(AudioFlow::Render, AudioRole::Console, defaults[0]);
    m_state->fireDefault(AudioFlow::Capture, AudioRole::Console, defaults[1]);
    m_state->fireListen();
    m_state->listeners.notifyEndpoints();
}

void InMemoryAudioSystem::setFailing(Call call, bool failing, AudioFlow flow)
{
    std::lock_guard lock(m_state->mutex);
    // All is spread over both directions, so a failure set with All can afterwards be lifted for
    // Render or Capture alone.
    for (AudioFlow f : {AudioFlow::Render, AudioFlow::Capture}) {
        if (flow != AudioFlow::All && flow != f)
            continue;
        if (failing)
            m_state->failing.insert({int(call), flowIndex(f)});
        else
            m_state->failing.erase({int(call), flowIndex(f)});
    }
}

void InMemoryAudioSystem::setAnswering(bool answering)
{
    std::vector<std::function<void()>> held;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->answering = answering;
        // Swapped out under the lock and run after it, in the order the writes were taken, because
        // each answer locks the mutex itself.
        if (answering)
            held.swap(m_state->held);
    }
    for (const auto &answer : held)
        answer();
}

void InMemoryAudioSystem::addEndpoint(const AudioEndpointInfo &info, float volume, bool muted)
{
    {
        std::lock_guard lock(m_state->mutex);
        // The same flow and id replaces the endpoint in its place, so the order seen in
        // endpoints() does not change; a new one goes to the end.
        if (Endpoint *e = m_state->find(info.flow, info.id))
            *e = {info, volume, muted};
        else
            m_state->endpoints.push_back({info, volume, muted});
    }
    m_state->listeners.notifyEndpoints();
}

// Defaults that name the endpoint and callbacks registered for it are left as they are. An
// endpoint of the other flow with the same id stays too.
void InMemoryAudioSystem::removeEndpoint(AudioFlow flow, const QString &id)
{
    bool listenChanged = false;
    {
        std::lock_guard lock(m_state->mutex);
        std::erase_if(m_state->endpoints, [&](const Endpoint &e) { return e.info.flow == flow && e.info.id == id; });
        // remove() tells whether a loopback was really there, so the listen notification is sent
        // just in that case.
        listenChanged = flow == AudioFlow::Capture && m_state->loopbacks.remove(id);
    }
    m_state->listeners.notifyEndpoints();
    if (listenChanged)
        m_state->fireListen();
}

// With notify false the default changes silently, and a listener learns of it only by asking.
void InMemoryAudioSystem::setDefault(AudioFlow flow, AudioRole role, const QString &id, bool notify)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->defaults[flowIndex(flow)][int(role)] = id;
    }
    if (notify)
        m_state->fireDefault(flow, role, id);
}

// Sends the notification without storing the id, so defaultAudioEndpoint() can still give a
// different answer.
void InMemoryAudioSystem::notifyDefaultChanged(AudioFlow flow, AudioRole role, const QString &id)
{
    m_state->fireDefault(flow, role, id);
}

// Stands for a change made by another program: availability and set failures do not stop it. The
// given values are reported even when no such endpoint exists.
void InMemoryAudioSystem::changeVolumeExternally(AudioFlow flow, const QString &id, float volume, bool muted)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (Endpoint *e = m_state->find(flow, id)) {
            e->volume = volume;
            e->muted = muted;
        }
    }
    m_state->fireVolume(flow, id, volume, muted);
}

// The id is not checked against the endpoints, and listeners are told even when the set did not
// change.
void InMemoryAudioSystem::setLoopback(const QString &captureId, bool loaded)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (loaded)
            m_state->loopbacks.insert(captureId);
        else
            m_state->loopbacks.remove(captureId);
    }
    m_state->fireListen();
}

// Reads the stored value even while the system is unavailable or GetVolume is set to fail; -1
// means there is no such endpoint.
float InMemoryAudioSystem::volume(AudioFlow flow, const QString &id) const
{
    std::lock_guard lock(m_state->mutex);
    const Endpoint *e = m_state->find(flow, id);
    return e ? e->volume : -1.0f;
}

bool InMemoryAudioSystem::muted(AudioFlow flow, const QString &id) const
{
    std::lock_guard lock(m_state->mutex);
    const Endpoint *e = m_state->find(flow, id);
    return e && e->muted;
}

QStringList InMemoryAudioSystem::loopbacks() const
{
    std::lock_guard lock(m_state->mutex);
    QStringList out(m_state->loopbacks.begin(), m_state->loopbacks.end());
    // A QSet has no fixed order; sorting makes the result comparable.
    out.sort();
    return out;
}

int InMemoryAudioSystem::registeredCallbackCount() const
{
    return m_state->listeners.volumeCallbackCount();
}

int InMemoryAudioSystem::registeredClientCount() const
{
    return m_state->listeners.clientCount();
}

void InMemoryAudioSystem::startNotifierThread(const QString &renderId, const QString &captureId)
{
    // The old thread has to be joined before the flag is cleared, or it might miss the stop, and
    // assigning to a joinable std::thread ends the program.
    stopNotifierThread();
    m_stopNotifier = false;
    std::shared_ptr<State> state = m_state;
    // The thread reads the stop flag through this, so the shared state alone is not enough: the
    // object must outlive the thread.
    m_notifier = std::thread([this, state, renderId, captureId] {
        // Runs without a pause and leaves the stored endpoints untouched. The level climbs from 0
        // at i = 0 to 1.0 at i = 100 and restarts at 101. Every 16th round adds a default change,
        // taking turns: i = 0 reports Capture, 16 Render, 32 Capture.
        for (int i = 0; !m_stopNotifier.load(); ++i) {
            const float level = float(i % 101) / 100.0f;
            state->fireVolume(AudioFlow::Render, renderId, level, i % 2);
            state->fireVolume(AudioFlow::Capture, captureId, level, i % 3 == 0);
            if (i % 16 == 0)
                state->fireDefault(i % 32 ? AudioFlow::Render : AudioFlow::Capture, AudioRole::Console,
                                   i % 32 ? renderId : captureId);
        }
    });
}

void InMemoryAudioSystem::stopNotifierThread()
{
    // Works with no thread running as well. It must not be called from a callback on the notifier
    // thread, since a thread cannot join itself.
    m_stopNotifier = true;
    if (m_notifier.joinable())
        m_notifier.join();
}

quint64 InMemoryAudioSystem::notificationsFired() const
{
    // Counts volume, default and listen notifications once their listeners have been called;
    // endpoint list changes are not included.
    return m_state->fired.load();
}

bool InMemoryAudioSystem::isAvailable() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->available;
}

QString InMemoryAudioSystem::defaultAudioEndpoint(AudioFlow flow, AudioRole role) const
{
    std::lock_guard lock(m_state->mutex);
    // A failure looks the same as having no default: both give an empty id.
    if (flow == AudioFlow::All || !m_state->available || m_state->fails(Call::DefaultEndpoint, flow))
        return {};
    return m_state->defaults[flowIndex(flow)][int(role)];
}

std::shared_ptr<AudioEndpointVolume> InMemoryAudioSystem::activateEndpointVolume(AudioFlow flow, const QString &endpointId)
{
    std::lock_guard lock(m_state->mutex);
    // Checked at activation only: a failure of Activate set later does not affect handles already
    // given out.
    if (flow == AudioFlow::All || m_state->fails(Call::Activate, flow) || !m_state->reachable(flow, endpointId))
        return nullptr;
    return std::make_shared<InMemoryEndpointVolume>(m_state, flow, endpointId);
}

void InMemoryAudioSystem::registerEndpointNotificationCallback(std::shared_ptr<AudioNotificationClient> client)
{
    m_state->listeners.addClient(std::move(client));
}

void InMemoryAudioSystem::unregisterEndpointNotificationCallback(const std::shared_ptr<AudioNotificationClient> &client)
{
    m_state->listeners.removeClient(client);
}

std::optional<bool> InMemoryAudioSystem::listenToThisDevice() const
{
    std::lock_guard lock(m_state->mutex);
    // nullopt means the state cannot be read, which callers must keep apart from false, meaning
    // that nothing is listened to.
    if (!m_state->available || m_state->fails(Call::ListenRead, AudioFlow::Capture))
        return std::nullopt;
    return !m_state->loopbacks.isEmpty();
}

bool InMemoryAudioSystem::setListenToThisDevice(bool enabled)
{
    // As the server: on loads a loopback of the default input, refused for a
    // speaker's monitor; off unloads every one.
    auto answer = [state = std::weak_ptr(m_state), enabled] {
        const auto s = state.lock();
        if (!s)
            return;
        {
            std::lock_guard lock(s->mutex);
            // The default input is looked up when the answer runs. If it changed from A to B while
            // the write was held, the loopback is loaded for B.
            const QString id = s->defaultCapture();
            const Endpoint *source = id.isEmpty() ? nullptr : s->reachable(AudioFlow::Capture, id);
            // Refused, the state as it stands is reported.
            const bool refused = !s->available || s->fails(Call::ListenWrite, AudioFlow::Capture);
            if (!refused && !enabled)
                s->loopbacks.clear();
            else if (!refused && source && !source->info.monitor)
                s->loopbacks.insert(id);
        }
        // Sent even when nothing changed, so a caller waiting for the outcome still hears one.
        s->fireListen();
    };
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->available || m_state->fails(Call::ListenWrite, AudioFlow::Capture))
            return false;
        const QString id = m_state->defaultCapture();
        const Endpoint *source = id.isEmpty() ? nullptr : m_state->find(AudioFlow::Capture, id);
        // Turning listening off needs no default input, so a missing source or a monitor refuses
        // only the switch to on.
        if (enabled && (!source || source->info.monitor))
            return false;
        // A held request counts as accepted and returns true before anything has changed; the
        // outcome comes with the later listen notification.
        if (!m_state->answering) {
            m_state->held.push_back(answer);
            return true;
        }
    }
    answer();
    return true;
}

QList<AudioEndpointInfo> InMemoryAudioSystem::endpoints() const
{
    std::lock_guard lock(m_state->mutex);
    QList<AudioEndpointInfo> out;
    if (!m_state->available)
        return out;
    // Playback endpoints come first, then recording ones, each group in the order of adding.
    for (AudioFlow f : {AudioFlow::Render, AudioFlow::Capture})
        for (const auto &e : m_state->endpoints)
            if (e.info.flow == f)
                out.append(e.info);
    return out;
}

} // namespace Platform
