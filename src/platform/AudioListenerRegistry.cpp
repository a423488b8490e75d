/*
 * Keeps clients and volume callbacks in two lists behind one mutex and passes events on to them. A
 * notify call takes a snapshot, then calls the receivers one after another, in the order they were
 * added, on the thread that raised the event. A slow receiver therefore delays those behind it,
 * but not threads that register or remove.
 */
#include "platform/AudioListenerRegistry.h"

namespace Platform {

void AudioListenerRegistry::addClient(std::shared_ptr<AudioNotificationClient> client)
{
    std::lock_guard lock(m_mutex);
    m_clients.push_back(std::move(client));
}

void AudioListenerRegistry::removeClient(const std::shared_ptr<AudioNotificationClient> &client)
{
    std::lock_guard lock(m_mutex);
    // Every equal pointer goes, so a client added twice is removed by one call; an unknown one
    // changes nothing.
    std::erase(m_clients, client);
}

void AudioListenerRegistry::addVolumeCallback(AudioFlow flow, const QString &endpointId,
                                              std::shared_ptr<AudioEndpointVolumeCallback> callback)
{
    std::lock_guard lock(m_mutex);
    // Duplicates are kept: a callback registered twice for one endpoint is called twice per
    // change.
    m_callbacks.push_back({flow, endpointId, std::move(callback)});
}

void AudioListenerRegistry::removeVolumeCallback(const std::shared_ptr<AudioEndpointVolumeCallback> &callback)
{
    std::lock_guard lock(m_mutex);
    // Matched by pointer alone, so the callback is dropped for every flow and endpoint it was
    // registered with.
    std::erase_if(m_callbacks, [&](const VolumeRegistration &r) { return r.callback == callback; });
}

std::vector<std::shared_ptr<AudioNotificationClient>> AudioListenerRegistry::clients() const
{
    std::lock_guard lock(m_mutex);
    return m_clients;
}

void AudioListenerRegistry::notifyDefault(AudioFlow flow, AudioRole role, const QString &endpointId) const
{
    for (const auto &t : clients())
        t->onDefaultDeviceChanged(flow, role, endpointId);
}

void AudioListenerRegistry::notifyListen() const
{
    for (const auto &t : clients())
        t->onListenStateChanged();
}

void AudioListenerRegistry::notifyEndpoints() const
{
    for (const auto &t : clients())
        t->onEndpointsChanged();
}

void AudioListenerRegistry::notifyVolume(AudioFlow flow, const QString &endpointId, float volume, bool muted) const
{
    std::vector<std::shared_ptr<AudioEndpointVolumeCallback>> targets;
    {
        std::lock_guard lock(m_mutex);
        // The flow is compared exactly: AudioFlow::All is no wildcard here.
        for (const auto &r : m_callbacks)
            if (r.flow == flow && r.id == endpointId)
                targets.push_back(r.callback);
    }
    for (const auto &t : targets)
        t->onNotify(volume, muted);
}

int AudioListenerRegistry::clientCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_clients.size());
}

int AudioListenerRegistry::volumeCallbackCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_callbacks.size());
}

} // namespace Platform
