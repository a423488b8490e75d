/*
 * Binds the default playback and recording endpoints of a sound system and turns its backend
 * callbacks into Qt signals on the controller's own thread. A callback object hands its news to a
 * shared relay, which queues a slot on the controller; the slot reads or checks the values and
 * emits. Setters raise a write counter in the relay before they write, and volume notices carry
 * the counters back, so an outdated notice can be told from a current one. The functions at the
 * end are separate: they pick the audio endpoint that shares a device container with a given HID
 * device.
 */
#include "pages/WindowsAudioController.h"

#include "platform/AudioSystem.h"
#include "platform/DeviceContainerResolver.h"

#include <QTimer>
#include <QUuid>

#include <atomic>

#include <cmath>
#include <mutex>

using Platform::AudioEndpointVolume;
using Platform::AudioFlow;
using Platform::AudioRole;

namespace {

// The one road from backend threads to the controller. The controller
// detaches it first thing in its destructor; a sink that fires afterwards,
// or while the destructor runs, finds no target and posts nothing. Posting
// happens under the lock, so a post is always made to a live object.
// This process's writes per side, counted on the owner's thread as they go
// out. A notice carries the counts of when the backend made it: one made
// before a newer write of its kind says nothing of that write.
struct WriteCounts
{
    // Index 0 is playback and 1 is recording, as computed in postVolume and onEndpointNotice and
    // written out in the setters. Atomic because the setters count on the owner's thread while
    // backend threads read.
    std::atomic<quint64> volume[2];
    std::atomic<quint64> mute[2];
};

// Shared by the controller and its callback objects, so it outlives the controller for as long as
// a callback object still holds it. The target is a plain pointer, valid only until detach.
class NotificationRelay
{
public:
    explicit NotificationRelay(QObject *target) : m_target(target) {}

    // Takes the same lock as the post methods: when this returns, no post is in progress and later
    // ones find a null target. Calls already queued are dropped by Qt when the target object is
    // destroyed.
    void detach()
    {
        std::lock_guard lock(m_mutex);
        m_target = nullptr;
    }
    // The slot is looked up by name at run time, so renaming one of the refresh slots without
    // changing the string here breaks the call without a compile error.
    void post(const char *slot)
    {
        std::lock_guard lock(m_mutex);
        if (m_target)
            QMetaObject::invokeMethod(m_target, slot, Qt::QueuedConnection);
    }
    void postVolume(bool system, float level, bool muted)
    {
        const int side = system ? 0 : 1;
        // Read on entry, before waiting for the lock, so that the counts stay close to the moment
        // the notice was made. Read later, they could include a write this notice knows nothing
        // about.
        const quint64 volumeWrites = writes.volume[side].load();
        const quint64 muteWrites = writes.mute[side].load();
        std::lock_guard lock(m_mutex);
        if (m_target)
            QMetaObject::invokeMethod(m_target, "onEndpointNotice", Qt::QueuedConnection, Q_ARG(bool, system),
                                      Q_ARG(float, level), Q_ARG(bool, muted), Q_ARG(quint64, volumeWrites),
                                      Q_ARG(quint64, muteWrites));
    }

    WriteCounts writes;

private:
    std::mutex m_mutex;
    QObject *m_target;
};

// Holds the relay and not the controller, so a callback that comes late ends in the relay. The new
// default's id is ignored because the refresh asks the system for its defaults again.
class AudioDeviceNotify final : public Platform::AudioNotificationClient
{
public:
    explicit AudioDeviceNotify(std::shared_ptr<NotificationRelay> relay) : m_relay(std::move(relay)) {}

    void onDefaultDeviceChanged(AudioFlow flow, AudioRole role, const QString &) override
    {
        // Only the console role is followed.
        if ((flow == AudioFlow::Render || flow == AudioFlow::Capture) && role == AudioRole::Console)
            m_relay->post("refreshDefaultAudioEndpoints");
    }
    void onListenStateChanged() override { m_relay->post("refreshMicrophoneMonitoring"); }
    void onEndpointsChanged() override { m_relay->post("refreshEndpoints"); }

private:
    std::shared_ptr<NotificationRelay> m_relay;
};

// One is made for each bound side; m_system is fixed at construction, since the callback itself
// does not say which endpoint it speaks for.
class EndpointVolumeNotify final : public Platform::AudioEndpointVolumeCallback
{
public:
    EndpointVolumeNotify(std::shared_ptr<NotificationRelay> relay, bool system)
        : m_relay(std::move(relay)), m_system(system)
    {
    }

    void onNotify(float masterVolume, bool muted) override { m_relay->postVolume(m_system, masterVolume, muted); }

private:
    std::shared_ptr<NotificationRelay> m_relay;
    bool m_system;
};

// On a machine without a microphone the server's default input is a
// playback endpoint's monitor.
bool isMonitorEndpoint(const Platform::AudioSystem &system, const QString &captureId)
{
    for (const Platform::AudioEndpointInfo &e : system.endpoints())
        if (e.flow == AudioFlow::Capture && e.id == captureId)
            return e.monitor;
    // An id that is not in the list counts as a real microphone and will be bound.
    return false;
}

// A level that is not a number counts as no reading at all.
std::optional<int> percentOf(std::optional<float> level)
{
    // Needed before the conversion: percentFromScalar would turn NaN into 0, and a failed reading
    // would then be shown as silence.
    if (!level || !std::isfinite(*level))
        return std::nullopt;
    return WindowsAudioController::percentFromScalar(*level);
}

} // namespace

// A side counts as bound when its volume object is set; the device id alone is no proof, as it
// stays filled when activation fails or the input is a monitor. The sinks are kept because
// unregistering needs the same object that was registered.
struct WindowsAudioController::Private
{
    std::shared_ptr<Platform::AudioSystem> deviceEnumerator;
    QString renderDevice;
    QString captureDevice;
    std::shared_ptr<AudioEndpointVolume> renderVolume;
    std::shared_ptr<AudioEndpointVolume> captureVolume;
    std::shared_ptr<EndpointVolumeNotify> renderVolumeSink;
    std::shared_ptr<EndpointVolumeNotify> captureVolumeSink;
    std::shared_ptr<AudioDeviceNotify> deviceSink;
    // Says that a sound system was given, not that its server can be reached.
    bool systemReady = false;
    std::shared_ptr<NotificationRelay> relay;
};

WindowsAudioController::WindowsAudioController(QObject *parent)
    : WindowsAudioController(parent, Platform::sharedAudioSystem())
{
}

WindowsAudioController::WindowsAudioController(QObject *parent, std::shared_ptr<Platform::AudioSystem> system)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->relay = std::make_shared<NotificationRelay>(this);
    if (!system)
        return;
    // Without a reachable sound server the controller is unavailable until
    // the system reports its defaults, which it does when the server appears.
    d->systemReady = true;
    d->deviceEnumerator = std::move(system);
    d->deviceSink = std::make_shared<AudioDeviceNotify>(d->relay);
    // Registered before the availability test: with no server yet, this callback is what later
    // leads to refreshDefaultAudioEndpoints and the first binding.
    d->deviceEnumerator->registerEndpointNotificationCallback(d->deviceSink);
    if (!d->deviceEnumerator->isAvailable())
        return;
    // Emits nothing, but the availability getters already answer correctly when the constructor
    // returns.
    bindDefaultEndpoints();
    // The first values come on the next turn, after the creator connected.
    if (d->renderVolume || d->captureVolume)
        QTimer::singleShot(0, this, &WindowsAudioController::refreshDefaultAudioEndpoints);
}

// The order matters: the relay is cut off first, then the volume callbacks are unregistered while
// their volume objects still exist, then the device callback while the system still exists.
WindowsAudioController::~WindowsAudioController()
{
    d->relay->detach();
    releaseEndpoints();
    if (d->deviceEnumerator && d->deviceSink)
        d->deviceEnumerator->unregisterEndpointNotificationCallback(d->deviceSink);
    d->deviceSink.reset();
    // The last reference to a sound server connection stops its thread
    // before the connection's state is freed.
    d->deviceEnumerator.reset();
    d.reset();
}

int WindowsAudioController::percentFromScalar(float scalar)
{
    const float product = scalar * 100.0f;
    const float rounded = std::trunc(product >= 0.0f ? product + 0.5f : product - 0.5f);
    // Clamped before the conversion so that no float is out of int range.
    if (!(rounded > 0.0f))
        return 0;
    if (rounded >= 100.0f)
        return 100;
    return int(rounded);
}

// For example 50 gives 0.5, while 150 gives 1.5 and is held at 1.0, and -5 is held at 0.0.
float WindowsAudioController::scalarFromPercent(int percent)
{
    const float scalar = float(percent) / 100.0f;
    if (scalar > 1.0f)
        return 1.0f;
    if (scalar < 0.0f)
        return 0.0f;
    return scalar;
}

// Starts from nothing each time, even when the defaults are unchanged, so that no callback stays
// registered on an endpoint that is no longer the default. It emits no signal; a caller that must
// report a change compares availability before and after.
void WindowsAudioController::bindDefaultEndpoints()
{
    releaseEndpoints();
    if (!d->deviceEnumerator)
        return;
    d->renderDevice = d->deviceEnumerator->defaultAudioEndpoint(AudioFlow::Render, AudioRole::Console);
    if (!d->renderDevice.isEmpty()) {
        d->renderVolume = d->deviceEnumerator->activateEndpointVolume(AudioFlow::Render, d->renderDevice);
        if (d->renderVolume) {
            d->renderVolumeSink = std::make_shared<EndpointVolumeNotify>(d->relay, true);
            d->renderVolume->registerControlChangeNotify(d->renderVolumeSink);
        }
    }
    // Reached whatever became of the playback side: either side may be bound without the other.
    d->captureDevice = d->deviceEnumerator->defaultAudioEndpoint(AudioFlow::Capture, AudioRole::Console);
    // For a monitor the id stays stored but no volume object is made, so the microphone reads as
    // unavailable.
    if (d->captureDevice.isEmpty() || isMonitorEndpoint(*d->deviceEnumerator, d->captureDevice))
        return;
    d->captureVolume = d->deviceEnumerator->activateEndpointVolume(AudioFlow::Capture, d->captureDevice);
    if (d->captureVolume) {
        d->captureVolumeSink = std::make_shared<EndpointVolumeNotify>(d->relay, false);
        d->captureVolume->registerControlChangeNotify(d->captureVolumeSink);
    }
}

// May be called with nothing bound, as the first bind does. Afterwards both sides read as
// unavailable until the next bind.
void WindowsAudioController::releaseEndpoints()
{
    auto release = [](std::shared_ptr<AudioEndpointVolume> &volume, std::shared_ptr<EndpointVolumeNotify> &sink) {
        // Unregistering comes before the resets because it needs both objects alive.
        if (volume && sink)
            volume->unregisterControlChangeNotify(sink);
        sink.reset();
        volume.reset();
    };
    release(d->renderVolume, d->renderVolumeSink);
    release(d->captureVolume, d->captureVolumeSink);
    d->renderDevice.clear();
    d->captureDevice.clear();
}

void WindowsAudioController::refreshDefaultAudioEndpoints()
{
    if (!d || !d->systemReady || !d->deviceEnumerator)
        return;
    // Taken before the rebind, which clears both sides and would lose the old state.
    const bool hadSystem = isSystemAvailable();
    const bool hadMicrophone = isMicrophoneAvailable();
    bindDefaultEndpoints();
    // Compares only bound or unbound. A move from one output to another emits no
    // availabilityChanged, just the new endpoint's values below. Availability goes out first, so
    // listeners know of a new side before its values arrive.
    if (hadSystem != isSystemAvailable() || hadMicrophone != isMicrophoneAvailable())
        emit availabilityChanged();
    if (d->renderVolume) {
        // A level or mute state that cannot be read emits nothing, and listeners keep what they
        // had.
        if (const auto percent = percentOf(d->renderVolume->masterVolumeLevelScalar()))
            emit systemVolumeChanged(*percent);
        if (const auto muted = d->renderVolume->mute())
            emit systemMuteChanged(*muted);
    }
    if (d->captureVolume) {
        if (const auto percent = percentOf(d->captureVolume->masterVolumeLevelScalar()))
            emit microphoneVolumeChanged(*percent);
        if (const auto muted = d->captureVolume->mute())
            emit microphoneMuteChanged(*muted);
    }
}

void WindowsAudioController::refreshMicrophoneMonitoring()
{
    // A server that cannot be read (gone, not back yet) leaves the last
    // confirmed state where it is.
    if (!d || !d->deviceEnumerator)
        return;
    if (const auto listening = d->deviceEnumerator->listenToThisDevice())
        emit microphoneMonitoringChanged(*listening);
}

// Carries no data; listeners call endpointCandidates() again.
void WindowsAudioController::refreshEndpoints()
{
    if (d && d->deviceEnumerator)
        emit endpointsChanged();
}

AudioEndpointCandidates WindowsAudioController::endpointCandidates() const
{
    AudioEndpointCandidates out;
    if (!d->deviceEnumerator)
        return out;
    // Taken once, so that both passes below see the same list.
    const QList<Platform::AudioEndpointInfo> endpoints = d->deviceEnumerator->endpoints();
    // One pass per flow puts playback before recording whatever order the system lists them in.
    // resolveTargetAudioEndpoint takes the first match, so a headset with both is matched by its
    // playback endpoint.
    for (AudioFlow flow : {AudioFlow::Render, AudioFlow::Capture})
        for (const Platform::AudioEndpointInfo &e : endpoints)
            if (e.flow == flow)
                out.append({e.id, e.description, e.active});
    return out;
}

void WindowsAudioController::onEndpointNotice(bool system, float level, bool muted, quint64 volumeWrites,
                                              quint64 muteWrites)
{
    // A notice that a newer write of ours overtook on its way here: the page
    // keeps showing that write until its own outcome arrives.
    const int side = system ? 0 : 1;
    // Example: a notice made at volume count 4 is queued, then setSystemVolume raises the count to
    // 5. The notice arrives with 4, so its level is dropped. Mute has its own count, so the mute
    // state in the same notice is still reported.
    const bool volumeCurrent = volumeWrites == d->relay->writes.volume[side].load();
    const bool muteCurrent = muteWrites == d->relay->writes.mute[side].load();
    // An overtaken volume and an unreadable level both end as no value, so one test below covers
    // both.
    const std::optional<int> percent = volumeCurrent ? percentOf(level) : std::nullopt;
    if (system) {
        if (percent)
            emit systemVolumeChanged(*percent);
        if (muteCurrent)
            emit systemMuteChanged(muted);
    } else {
        if (percent)
            emit microphoneVolumeChanged(*percent);
        if (muteCurrent)
            emit microphoneMuteChanged(muted);
    }
}

// Reports the values as given, without the write-count comparison that onEndpointNotice makes.
void WindowsAudioController::onSystemEndpointVolumeChanged(float level, bool muted)
{
    if (const auto percent = percentOf(level))
        emit systemVolumeChanged(*percent);
    emit systemMuteChanged(muted);
}

void WindowsAudioController::onCaptureEndpointVolumeChanged(float level, bool muted)
{
    if (const auto percent = percentOf(level))
        emit microphoneVolumeChanged(*percent);
    emit microphoneMuteChanged(muted);
}

bool WindowsAudioController::isAvailable() const
{
    return d->renderVolume || d->captureVolume;
}

bool WindowsAudioController::isSystemAvailable() const
{
    return bool(d->renderVolume);
}

bool WindowsAudioController::isMicrophoneAvailable() const
{
    return bool(d->captureVolume);
}

// Returns -1 when the side is unbound or its level cannot be read; test for it before using the
// result as a percentage.
int WindowsAudioController::systemVolume() const
{
    if (!d->renderVolume)
        return -1;
    return percentOf(d->renderVolume->masterVolumeLevelScalar()).value_or(-1);
}

int WindowsAudioController::microphoneVolume() const
{
    if (!d->captureVolume)
        return -1;
    return percentOf(d->captureVolume->masterVolumeLevelScalar()).value_or(-1);
}

// Also false when the side is unbound or its state is unknown, so false alone does not prove that
// sound is on.
bool WindowsAudioController::isSystemMuted() const
{
    if (!d->renderVolume)
        return false;
    return d->renderVolume->mute().value_or(false);
}

bool WindowsAudioController::isMicrophoneMuted() const
{
    if (!d->captureVolume)
        return false;
    return d->captureVolume->mute().value_or(false);
}

// Counted before the write goes out: a notice made after the count is
// either the write's own outcome or newer than it.
bool WindowsAudioController::setSystemVolume(int percent)
{
    // An unbound side returns before the count is raised, as nothing will be written.
    if (!d->renderVolume)
        return false;
    ++d->relay->writes.volume[0];
    return d->renderVolume->setMasterVolumeLevelScalar(scalarFromPercent(percent));
}

bool WindowsAudioController::setMicrophoneVolume(int percent)
{
    if (!d->captureVolume)
        return false;
    ++d->relay->writes.volume[1];
    return d->captureVolume->setMasterVolumeLevelScalar(scalarFromPercent(percent));
}

bool WindowsAudioController::setSystemMuted(bool muted)
{
    if (!d->renderVolume)
        return false;
    // Mute is counted apart from volume, so that a mute write does not discard a volume change
    // reported at the same time.
    ++d->relay->writes.mute[0];
    return d->renderVolume->setMute(muted);
}

bool WindowsAudioController::setMicrophoneMuted(bool muted)
{
    if (!d->captureVolume)
        return false;
    ++d->relay->writes.mute[1];
    return d->captureVolume->setMute(muted);
}

bool WindowsAudioController::isMicrophoneMonitoringEnabled() const
{
    if (!d->deviceEnumerator)
        return false;
    return d->deviceEnumerator->listenToThisDevice().value_or(false);
}

// Needs no write count: the resulting notice carries no value, and refreshMicrophoneMonitoring
// reads the state as it is by then.
bool WindowsAudioController::setMicrophoneMonitoringEnabled(bool enabled)
{
    if (!d->deviceEnumerator)
        return false;
    return d->deviceEnumerator->setListenToThisDevice(enabled);
}

// Works in stages, and each one that fails returns with found false and its own reason text, so a
// caller can tell where the search stopped.
TargetAudioEndpointMatch resolveTargetAudioEndpoint(const QString &hidDevicePath,
                                                    const AudioEndpointCandidates &candidates,
                                                    const Platform::DeviceContainerResolver &resolver)
{
    TargetAudioEndpointMatch match;
    if (hidDevicePath.isEmpty()) {
        match.reason = QStringLiteral("no-current-hid-device");
        return match;
    }
    QUuid hidContainer;
    const QString instanceId = resolver.hidInterfaceInstanceId(hidDevicePath);
    // A null container is refused even when the lookup succeeds, because it would equal the null
    // container of an unrelated endpoint in the comparison below.
    if (!resolver.deviceInstanceContainerId(instanceId, &hidContainer) || hidContainer.isNull()) {
        match.reason = QStringLiteral("hid-container-unresolved");
        return match;
    }
    // Filled in before the remaining checks, so results that fail later still name the HID
    // device's container.
    match.containerId = hidContainer.toString(QUuid::WithBraces).toLower();
    if (!resolver.isAudioEnumeratorAvailable()) {
        match.reason = QStringLiteral("audio-enumerator-unavailable");
        return match;
    }
    for (const AudioEndpointCandidate &candidate : candidates) {
        bool active = false;
        // The caller's flag and the resolver's own state must both say active; an endpoint whose
        // state cannot be read is skipped and the search goes on.
        if (!candidate.active || !resolver.audioEndpointState(candidate.id, &active) || !active)
            continue;
        QUuid container;
        if (!resolver.audioEndpointContainerId(candidate.id, &container) || container != hidContainer)
            continue;
        match.found = true;
        match.endpointId = candidate.id;
        match.description = candidate.description;
        match.reason = QStringLiteral("same-device-container");
        return match;
    }
    match.reason = QStringLiteral("no-audio-endpoint-in-hid-container");
    return match;
}

// Tests the path itself because the resolver is obtained before the other overload could test it.
// Both must give the same reason text for an empty path.
TargetAudioEndpointMatch resolveTargetAudioEndpoint(const QString &hidDevicePath,
                                                    const AudioEndpointCandidates &candidates)
{
    // An empty path needs no resolver (nor a sound server connection).
    if (hidDevicePath.isEmpty()) {
        TargetAudioEndpointMatch match;
        match.reason = QStringLiteral("no-current-hid-device");
        return match;
    }
    return resolveTargetAudioEndpoint(hidDevicePath, candidates, *Platform::systemDeviceContainerResolver());
}
