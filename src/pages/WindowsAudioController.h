#pragma once

#include "pages/AudioEndpointCandidate.h"
#include "pages/TargetAudioEndpointMatch.h"

#include <QObject>

#include <memory>

namespace Platform {
class AudioSystem;
class DeviceContainerResolver;
} // namespace Platform

// Volume, mute and monitoring of the default playback (render) and recording
// (capture) endpoints. Changes made elsewhere arrive on backend threads and
// are reported as signals on the thread that owns the controller. Writes do
// not wait for the sound server: the server's answer comes back as the same
// signals. A recording endpoint that is a playback endpoint's monitor is no
// microphone and is not bound.
class WindowsAudioController : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit WindowsAudioController(QObject *parent = nullptr);
    // With a given sound system; a null one leaves the controller unavailable.
    WindowsAudioController(QObject *parent, std::shared_ptr<Platform::AudioSystem> system);
    ~WindowsAudioController() override;

    bool isAvailable() const;
    // The playback or the recording side alone is bound: a page that acts on
    // one of them is usable only when its own side is.
    bool isSystemAvailable() const;
    bool isMicrophoneAvailable() const;
    int systemVolume() const;
    int microphoneVolume() const;
    bool isSystemMuted() const;
    bool isMicrophoneMuted() const;
    bool setSystemVolume(int percent);
    bool setMicrophoneVolume(int percent);
    bool setSystemMuted(bool muted);
    bool setMicrophoneMuted(bool muted);
    // True while a listen loopback of ours is loaded, for whichever input;
    // off unloads every one. The outcome of a write, and every change made
    // elsewhere, arrives as microphoneMonitoringChanged.
    bool isMicrophoneMonitoringEnabled() const;
    bool setMicrophoneMonitoringEnabled(bool enabled);
    // The sound server's playback endpoints, then its recording endpoints,
    // from the connection's own cache (empty while there is no server).
    AudioEndpointCandidates endpointCandidates() const;

    // Scalar 0.0..1.0 to 0..100: rounded half away from zero in float, then
    // clamped.
    static int percentFromScalar(float scalar);
    // 0..100 to a scalar, out-of-range percentages clamped.
    static float scalarFromPercent(int percent);

signals:
    void systemVolumeChanged(int volume);
    void systemMuteChanged(bool muted);
    void microphoneVolumeChanged(int volume);
    void microphoneMuteChanged(bool muted);
    // A side was bound or unbound (the server came or went, a default
    // changed, the microphone was removed).
    void availabilityChanged();
    void microphoneMonitoringChanged(bool enabled);
    // endpointCandidates() may read otherwise now.
    void endpointsChanged();

public slots:
    void refreshDefaultAudioEndpoints();
    void refreshMicrophoneMonitoring();
    void refreshEndpoints();
    void onSystemEndpointVolumeChanged(float level, bool muted);
    void onCaptureEndpointVolumeChanged(float level, bool muted);

private slots:
    void onEndpointNotice(bool system, float level, bool muted, quint64 volumeWrites, quint64 muteWrites);

private:
    void bindDefaultEndpoints();
    void releaseEndpoints();

    struct Private;
    std::unique_ptr<Private> d;
};

// Finds the first active candidate that shares the HID device's container.
// Candidates are searched in the order given (outputs before inputs).
TargetAudioEndpointMatch resolveTargetAudioEndpoint(const QString &hidDevicePath,
                                                    const AudioEndpointCandidates &candidates,
                                                    const Platform::DeviceContainerResolver &resolver);
// The same with the machine's resolver.
TargetAudioEndpointMatch resolveTargetAudioEndpoint(const QString &hidDevicePath,
                                                    const AudioEndpointCandidates &candidates);
