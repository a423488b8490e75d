#pragma once

#include "platform/AudioSystem.h"

#include <atomic>
#include <memory>
#include <thread>

namespace Platform {

// A sound system held in memory for tests: endpoints, defaults, volumes and
// the listen loopbacks are set by hand, every call can be made to fail, and
// notifications can be fired from a thread of its own. It tells its clients
// what a sound server tells them: a server that goes or comes back, a
// default that changes, a loopback that goes with its source. Like the
// server, it can hold writes unanswered and refuse them when it answers.
class InMemoryAudioSystem final : public AudioSystem
{
public:
    enum class Call {
        DefaultEndpoint,
        Activate,
        GetVolume,
        GetMute,
        SetVolume,
        SetMute,
        ListenRead,
        ListenWrite,
    };

    InMemoryAudioSystem();
    ~InMemoryAudioSystem() override;

    // Knobs. Notifications fired by them run on the calling thread.
    // A server that goes takes its loopbacks and the writes not answered;
    // either way the clients hear of the defaults and the listen state.
    void setAvailable(bool available);
    // A failing write is refused at once, or, when held, when answered.
    void setFailing(Call call, bool failing, AudioFlow flow = AudioFlow::All);
    // Off: writes are taken but not answered (a server that stopped). On:
    // the held writes are answered in order.
    void setAnswering(bool answering);
    void addEndpoint(const AudioEndpointInfo &info, float volume = 0.5f, bool muted = false);
    // A recording endpoint takes its listen loopback with it.
    void removeEndpoint(AudioFlow flow, const QString &id);
    // Makes an endpoint (empty: none) the default and tells the clients.
    void setDefault(AudioFlow flow, AudioRole role, const QString &id, bool notify = true);
    // Tells the clients of a default change without changing anything.
    void notifyDefaultChanged(AudioFlow flow, AudioRole role, const QString &id);
    // A change made by another program: stored and reported to the callbacks.
    void changeVolumeExternally(AudioFlow flow, const QString &id, float volume, bool muted);
    // A listen loopback of a recording endpoint loaded or unloaded by
    // another program (or left by an earlier run).
    void setLoopback(const QString &captureId, bool loaded);

    // Inspection.
    float volume(AudioFlow flow, const QString &id) const;
    bool muted(AudioFlow flow, const QString &id) const;
    QStringList loopbacks() const;
    int registeredCallbackCount() const;
    int registeredClientCount() const;

    // A thread that fires default-change and volume notifications for the
    // given endpoints until stopped (or until this system is destroyed).
    void startNotifierThread(const QString &renderId, const QString &captureId);
    void stopNotifierThread();
    quint64 notificationsFired() const;

    bool isAvailable() const override;
    QString defaultAudioEndpoint(AudioFlow flow, AudioRole role) const override;
    std::shared_ptr<AudioEndpointVolume> activateEndpointVolume(AudioFlow flow, const QString &endpointId) override;
    void registerEndpointNotificationCallback(std::shared_ptr<AudioNotificationClient> client) override;
    void unregisterEndpointNotificationCallback(const std::shared_ptr<AudioNotificationClient> &client) override;
    std::optional<bool> listenToThisDevice() const override;
    bool setListenToThisDevice(bool enabled) override;
    QList<AudioEndpointInfo> endpoints() const override;

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_notifier;
    std::atomic<bool> m_stopNotifier{false};
};

} // namespace Platform
