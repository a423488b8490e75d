#include "platform/InMemoryAudioSystem.h"

#include "platform/AudioListenerRegistry.h"

#include <QHash>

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

int flowIndex(AudioFlow flow) { return flow == AudioFlow::Capture ? 1 : 0; }

} // namespace

struct InMemoryAudioSystem::State
{
    mutable std::mutex mutex;
    bool available = true;
    std::vector<Endpoint> endpoints;
    QString defaults[2][3];
    std::set<std::pair<int, int>> failing; // (call, flow index)
    QHash<QString, std::optional<bool>> listen;
    AudioListenerRegistry listeners;
    std::atomic<quint64> fired{0};

    bool fails(Call call, AudioFlow flow) const
    {
        return failing.count({int(call), flowIndex(flow)}) > 0;
    }
    Endpoint *find(AudioFlow flow, const QString &id)
    {
        for (auto &e : endpoints)
            if (e.info.flow == flow && e.info.id == id)
                return &e;
        return nullptr;
    }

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
};

namespace {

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
        const Endpoint *e = m_state->find(m_flow, m_id);
        if (!e || m_state->fails(InMemoryAudioSystem::Call::GetVolume, m_flow))
            return std::nullopt;
        return e->volume;
    }
    std::optional<bool> mute() const override
    {
        std::lock_guard lock(m_state->mutex);
        const Endpoint *e = m_state->find(m_flow, m_id);
        if (!e || m_state->fails(InMemoryAudioSystem::Call::GetMute, m_flow))
            return std::nullopt;
        return e->muted;
    }
    bool setMasterVolumeLevelScalar(float level) override
    {
        float volume;
        bool muted;
        {
            std::lock_guard lock(m_state->mutex);
            Endpoint *e = m_state->find(m_flow, m_id);
            if (!e || m_state->fails(InMemoryAudioSystem::Call::SetVolume, m_flow))
                return false;
            e->volume = level;
            volume = e->volume;
            muted = e->muted;
        }
        m_state->fireVolume(m_flow, m_id, volume, muted);
        return true;
    }
    bool setMute(bool on) override
    {
        float volume;
        {
            std::lock_guard lock(m_state->mutex);
            Endpoint *e = m_state->find(m_flow, m_id);
            if (!e || m_state->fails(InMemoryAudioSystem::Call::SetMute, m_flow))
                return false;
            e->muted = on;
            volume = e->volume;
        }
        m_state->fireVolume(m_flow, m_id, volume, on);
        return true;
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

void InMemoryAudioSystem::setAvailable(bool available)
{
    std::lock_guard lock(m_state->mutex);
    m_state->available = available;
}

void InMemoryAudioSystem::setFailing(Call call, bool failing, AudioFlow flow)
{
    std::lock_guard lock(m_state->mutex);
    for (AudioFlow f : {AudioFlow::Render, AudioFlow::Capture}) {
        if (flow != AudioFlow::All && flow != f)
            continue;
        if (failing)
            m_state->failing.insert({int(call), flowIndex(f)});
        else
            m_state->failing.erase({int(call), flowIndex(f)});
    }
}

void InMemoryAudioSystem::addEndpoint(const AudioEndpointInfo &info, float volume, bool muted)
{
    std::lock_guard lock(m_state->mutex);
    if (Endpoint *e = m_state->find(info.flow, info.id)) {
        *e = {info, volume, muted};
        return;
    }
    m_state->endpoints.push_back({info, volume, muted});
}

void InMemoryAudioSystem::removeEndpoint(AudioFlow flow, const QString &id)
{
    std::lock_guard lock(m_state->mutex);
    std::erase_if(m_state->endpoints, [&](const Endpoint &e) { return e.info.flow == flow && e.info.id == id; });
}

void InMemoryAudioSystem::setDefault(AudioFlow flow, AudioRole role, const QString &id, bool notify)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->defaults[flowIndex(flow)][int(role)] = id;
    }
    if (notify)
        m_state->fireDefault(flow, role, id);
}

void InMemoryAudioSystem::notifyDefaultChanged(AudioFlow flow, AudioRole role, const QString &id)
{
    m_state->fireDefault(flow, role, id);
}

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

void InMemoryAudioSystem::setListenValue(const QString &captureId, std::optional<bool> value)
{
    std::lock_guard lock(m_state->mutex);
    m_state->listen.insert(captureId, value);
}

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

std::optional<bool> InMemoryAudioSystem::listenValue(const QString &captureId) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->listen.value(captureId);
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
    stopNotifierThread();
    m_stopNotifier = false;
    std::shared_ptr<State> state = m_state;
    m_notifier = std::thread([this, state, renderId, captureId] {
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
    m_stopNotifier = true;
    if (m_notifier.joinable())
        m_notifier.join();
}

quint64 InMemoryAudioSystem::notificationsFired() const
{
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
    if (flow == AudioFlow::All || m_state->fails(Call::DefaultEndpoint, flow))
        return {};
    return m_state->defaults[flowIndex(flow)][int(role)];
}

std::shared_ptr<AudioEndpointVolume> InMemoryAudioSystem::activateEndpointVolume(AudioFlow flow, const QString &endpointId)
{
    std::lock_guard lock(m_state->mutex);
    if (flow == AudioFlow::All || m_state->fails(Call::Activate, flow) || !m_state->find(flow, endpointId))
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
    if (m_state->fails(Call::ListenRead, AudioFlow::Capture))
        return std::nullopt;
    const QString id = m_state->defaults[1][int(AudioRole::Console)];
    if (id.isEmpty() || !m_state->find(AudioFlow::Capture, id))
        return std::nullopt;
    return m_state->listen.value(id);
}

bool InMemoryAudioSystem::setListenToThisDevice(bool enabled)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->fails(Call::ListenWrite, AudioFlow::Capture))
        return false;
    const QString id = m_state->defaults[1][int(AudioRole::Console)];
    const auto *endpoint = id.isEmpty() ? nullptr : m_state->find(AudioFlow::Capture, id);
    if (!endpoint || (enabled && endpoint->info.monitor))
        return false;
    m_state->listen.insert(id, enabled);
    return true;
}

QList<AudioEndpointInfo> InMemoryAudioSystem::endpoints() const
{
    std::lock_guard lock(m_state->mutex);
    QList<AudioEndpointInfo> out;
    for (AudioFlow f : {AudioFlow::Render, AudioFlow::Capture})
        for (const auto &e : m_state->endpoints)
            if (e.info.flow == f)
                out.append(e.info);
    return out;
}

} // namespace Platform
