#pragma once

#include "platform/AudioSystem.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Platform {

// The notification clients and volume callbacks of one sound system. The
// lists are copied under the lock and called without it, so a callback may
// call back into the system; one removed while a call is on its way may
// still receive that call, which is why the lists hold references.
class AudioListenerRegistry
{
public:
    void addClient(std::shared_ptr<AudioNotificationClient> client);
    void removeClient(const std::shared_ptr<AudioNotificationClient> &client);
    void addVolumeCallback(AudioFlow flow, const QString &endpointId,
                           std::shared_ptr<AudioEndpointVolumeCallback> callback);
    void removeVolumeCallback(const std::shared_ptr<AudioEndpointVolumeCallback> &callback);

    void notifyDefault(AudioFlow flow, AudioRole role, const QString &endpointId) const;
    void notifyVolume(AudioFlow flow, const QString &endpointId, float volume, bool muted) const;
    void notifyListen() const;
    void notifyEndpoints() const;

    int clientCount() const;
    int volumeCallbackCount() const;

private:
    struct VolumeRegistration
    {
        AudioFlow flow;
        QString id;
        std::shared_ptr<AudioEndpointVolumeCallback> callback;
    };

    std::vector<std::shared_ptr<AudioNotificationClient>> clients() const;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<AudioNotificationClient>> m_clients;
    std::vector<VolumeRegistration> m_callbacks;
};

} // namespace Platform
