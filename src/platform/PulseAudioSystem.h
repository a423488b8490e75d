#pragma once

#include "platform/AudioSystem.h"

#include <memory>

namespace Platform {

// The sound system over libpulse (PulseAudio, or PipeWire through its
// PulseAudio server). A threaded main loop keeps a cache of the server's
// defaults, sinks, sources and loopback modules up to date from
// subscriptions; reads answer from that cache. Nothing waits for the server:
// the constructor starts connecting and returns (the system is unavailable
// until the first fetch is done), and writes go out and return, their
// answers coming back as notifications. The server is never spawned: without
// one the system is unavailable, and it connects (again) when the server
// appears.
struct PulseAudioTimings
{
    // Writes still unanswered when the connection closes (at exit, the one
    // that unloads the listen loopbacks) are given this long to go out.
    int closeDrainMs = 500;
    // A lost or refused server is tried again after these pauses, doubling
    // from the first to the last; 0 switches reconnection off.
    int reconnectFirstMs = 250;
    int reconnectMaxMs = 5000;
    // A server that lists endpoints of a direction but names none of them
    // its default for this long is read again over a new connection, at most
    // a few times, the pause doubling, and again after the server's next
    // change; 0 switches it off.
    int unresolvedDefaultMs = 1500;
};

class PulseAudioSystem final : public AudioSystem
{
public:
    using Timings = PulseAudioTimings;

    // An empty server uses libpulse's own choice (PULSE_SERVER, then the
    // user's runtime socket).
    explicit PulseAudioSystem(const QString &server = {}, Timings timings = Timings());
    ~PulseAudioSystem() override;

    bool isAvailable() const override;
    QString defaultAudioEndpoint(AudioFlow flow, AudioRole role) const override;
    std::shared_ptr<AudioEndpointVolume> activateEndpointVolume(AudioFlow flow, const QString &endpointId) override;
    void registerEndpointNotificationCallback(std::shared_ptr<AudioNotificationClient> client) override;
    void unregisterEndpointNotificationCallback(const std::shared_ptr<AudioNotificationClient> &client) override;
    std::optional<bool> listenToThisDevice() const override;
    bool setListenToThisDevice(bool enabled) override;
    QList<AudioEndpointInfo> endpoints() const override;

    // The module argument that marks a listen-to-this-device loopback of one
    // source; the source name is quoted so that it stays one value.
    static QString listenModuleArgument(const QString &sourceName);

    struct Private;

private:
    std::shared_ptr<Private> d;
};

} // namespace Platform
