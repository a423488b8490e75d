#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {

// The sound system as the audio controller sees it: default endpoints per
// flow and role, one volume control per endpoint, and notifications that
// arrive on the backend's own threads.

enum class AudioFlow { Render, Capture, All };
enum class AudioRole { Console, Multimedia, Communications };

// One playback or recording endpoint with the properties that tie it to a
// physical device.
struct AudioEndpointInfo
{
    QString id;          // the endpoint's name as the sound server and Qt list it
    QString description;
    AudioFlow flow = AudioFlow::Render;
    bool active = true;  // present and usable (not unplugged or disabled)
    // A recording endpoint that is a playback endpoint's own monitor, not a
    // capture device: listening to it plays the output into itself.
    bool monitor = false;
    QString sysfsPath;   // the device's path below the sysfs root ("/devices/..."), empty when unknown
    int vendorId = -1;   // USB ids, -1 when unknown
    int productId = -1;
};

// Called on a backend thread; implementations only hand the change over.
class AudioNotificationClient
{
public:
    virtual ~AudioNotificationClient() = default;
    virtual void onDefaultDeviceChanged(AudioFlow flow, AudioRole role, const QString &endpointId) = 0;
    // The listen state may have changed: a loopback came or went (by this
    // process, another client, a source that left, a server that went or
    // came back), or a listen write was answered or refused.
    virtual void onListenStateChanged() {}
    // An endpoint came, went or changed, or the server went or came back:
    // endpoints() may read otherwise now.
    virtual void onEndpointsChanged() {}
};

// Called on a backend thread for every volume or mute change of one endpoint,
// including the ones this process made, and with the endpoint's confirmed
// state once a write of this process was answered, refused or given up.
class AudioEndpointVolumeCallback
{
public:
    virtual ~AudioEndpointVolumeCallback() = default;
    virtual void onNotify(float masterVolume, bool muted) = 0;
};

// The volume control of one endpoint. Reads come from the backend's cache and
// never wait for the sound server; writes never wait either: true means the
// write went out, and its outcome arrives as a notification. A control whose
// endpoint is gone fails.
class AudioEndpointVolume
{
public:
    virtual ~AudioEndpointVolume() = default;
    virtual std::optional<float> masterVolumeLevelScalar() const = 0; // 0.0 .. 1.0
    virtual std::optional<bool> mute() const = 0;
    virtual bool setMasterVolumeLevelScalar(float level) = 0;
    virtual bool setMute(bool muted) = 0;
    // The backend keeps its own reference; after unregistering it may still
    // call a callback that was already being dispatched.
    virtual void registerControlChangeNotify(std::shared_ptr<AudioEndpointVolumeCallback> callback) = 0;
    virtual void unregisterControlChangeNotify(const std::shared_ptr<AudioEndpointVolumeCallback> &callback) = 0;
};

class AudioSystem
{
public:
    virtual ~AudioSystem() = default;

    // False when the sound server could not be reached.
    virtual bool isAvailable() const = 0;
    // Empty when there is no default endpoint for that flow and role.
    virtual QString defaultAudioEndpoint(AudioFlow flow, AudioRole role) const = 0;
    // Null when the endpoint is unknown or the backend refuses.
    virtual std::shared_ptr<AudioEndpointVolume> activateEndpointVolume(AudioFlow flow, const QString &endpointId) = 0;
    virtual void registerEndpointNotificationCallback(std::shared_ptr<AudioNotificationClient> client) = 0;
    virtual void unregisterEndpointNotificationCallback(const std::shared_ptr<AudioNotificationClient> &client) = 0;

    // Listening (hearing the microphone in the output): whether a listen
    // loopback of ours is loaded, whatever source it was loaded for, since
    // every one of them plays into the speakers; empty when that cannot be
    // read. On loads one for the current default capture endpoint and is
    // refused for a monitor endpoint; off unloads every one. Writes do not
    // wait: the outcome arrives through onListenStateChanged().
    virtual std::optional<bool> listenToThisDevice() const = 0;
    virtual bool setListenToThisDevice(bool enabled) = 0;

    // Playback endpoints first, then recording endpoints.
    virtual QList<AudioEndpointInfo> endpoints() const = 0;
};

using AudioSystemFactory = std::function<std::shared_ptr<AudioSystem>()>;

// The process's sound server connection, made on first use and kept: it
// reconnects by itself when the server goes away or appears late.
std::shared_ptr<AudioSystem> sharedAudioSystem();

// Replaces what sharedAudioSystem() makes (tests install an in-memory
// system); an empty factory restores the sound server.
void setAudioSystemFactory(AudioSystemFactory factory);

} // namespace Platform
