/*
 * Joins device discovery, the HID transport and a protocol handler on its own thread into one
 * object driven by signals. Bytes from the transport enter through onTransportDataReceived, and
 * frames the proxy wants sent come back through onOutgoingFrame. Decoded answers and notifications
 * reach the private handlers by way of the proxy, and results leave as public signals. The members
 * below are the shared state of these steps and belong to the service's thread, so they carry no
 * locks.
 */
#pragma once

#include "hid/DiscoveryDeviceInfo.h"
#include "protocol/BatteryInfo.h"
#include "protocol/DeviceInfo.h"
#include "protocol/EQData.h"
#include "protocol/FirmwareInfo.h"
#include "protocol/HidProtocolServiceSetup.h"
#include "protocol/NotifyNameAndHeadsetFirmware.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/SurroundSoundConfig.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// Held only by pointer, so users of this header do not pull in the HID and protocol classes.
class HidManager;
class ProtocolProxy;
class QThread;

namespace HeadsetProtocol {
class IDeviceDiscovery;
class IHidTransport;
class ProtocolHandler;
} // namespace HeadsetProtocol

// The headset link's one entry point for the rest of the program: finds the
// headset or its receiver, validates its identity, keeps the link alive,
// publishes what the device reports and carries every typed request to one
// success or one failure signal. GUI thread; owns the HID layer and the
// protocol thread. Every accepted request ends in exactly one outcome, also
// when the device drops or is primed again meanwhile.
class HidProtocolService : public QObject
{
    Q_OBJECT
public:
    // The constructor registers this type so that queued connections can carry it.
    enum ProtocolValidationFailureReason {
        ValidationTimeout = 0,
        IdentityRejected = 1,
        TransportLostDuringValidation = 2,
    };
    // Gives the values readable names through Qt's meta-object system, so qDebug prints
    // ValidationTimeout rather than 0.
    Q_ENUM(ProtocolValidationFailureReason)

    explicit HidProtocolService(QObject *parent = nullptr);
    // A clock given in the setup is kept by pointer and must live as long as the service; the
    // timings are copied.
    explicit HidProtocolService(const HidProtocolServiceSetup &setup, QObject *parent = nullptr);
    // May block the caller until the protocol thread stops, within the waits set in the timings.
    // No signal is emitted from here on.
    ~HidProtocolService() override;

    QString currentDeviceId() const;
    quint16 validatedProductId() const;
    void queryBasicInfoTypes(const QByteArray &types);

    // The bool returned by these send functions is not the device's answer. That comes later
    // through the matching succeeded or failed signal, so connect those before sending.
    bool sendEqSettings(const HeadsetProtocol::EQData &eqData);
    bool sendSurroundSound(const HeadsetProtocol::SurroundSoundConfig &config);
    bool sendSetToneVolume(int level);
    bool sendDeviceName(const QString &name);
    bool sendFactoryReset();
    bool sendMicDenoising(bool enabled);

    void disconnectDevice(const QString &deviceId);
    void disconnectAllDevices();

    // Pair this with endExclusiveOtaSession on every path, error paths included: the HID layer
    // stays suspended until then.
    void beginExclusiveOtaSession();
    void endExclusiveOtaSession();
    void setAutoReconnectSuspended(bool suspended);
    // Enumerates at once and tries to connect. Call setAutoReconnectSuspended(false) before it, or
    // it returns without doing anything.
    void resumeAfterRecovery();
    // Asks the discovery for its devices without connecting to them; the list is empty if there is
    // no discovery object.
    QList<HeadsetProtocol::DiscoveryDeviceInfo> discoveredDevices();
    bool isExclusiveOtaSessionActive() const { return m_exclusiveOtaActive; }

    // Read-only views for diagnostics and tests; the handler is only ever
    // called on its own thread.
    const HeadsetProtocol::ProtocolHandler *protocolHandler() const { return m_handler; }
    QThread *protocolThread() const { return m_protocolThread; }
    // Fixed at construction; the reference stays valid for as long as the service exists.
    const HidProtocolServiceTimings &timings() const { return m_timings; }

signals:
    // Lines that come from the protocol side start with "[Protocol] ", those of the HID side with
    // "[HID]".
    void logMessage(QString message);
    void targetDevicePresentChanged(bool present);
    void protocolValidatedChanged(bool validated);
    void headsetLinkChanged(bool connected);
    void headsetNameChanged(QString name);
    void headsetBatteryChanged(int batteryPercentage);
    void headsetToneVolumeChanged(int level);
    void toneVolumeSetSucceeded(int level);
    void toneVolumeSetFailed(int level, QString reason);
    void deviceNameSetSucceeded(QString name);
    void deviceNameSetFailed(QString name, QString reason);
    void factoryResetSucceeded();
    void factoryResetFailed(QString reason);
    void micDenoisingSetSucceeded(bool enabled);
    void micDenoisingStateChanged(bool enabled);
    void micDenoisingSetFailed(bool requestedEnabled, QString reason);
    void firmwareInfoChanged(HeadsetProtocol::FirmwareInfo info);
    void eqSendSucceeded();
    void eqSendFailed(QString reason);
    // The curve the headset holds, from a GetBasicInfo answer with its
    // equalizer item.
    void headsetEqReported(HeadsetProtocol::EQData eqData);
    void surroundSoundConfigChanged(HeadsetProtocol::SurroundSoundConfig config);
    void surroundSoundSetSucceeded(HeadsetProtocol::SurroundSoundConfig config);
    void surroundSoundSetFailed(HeadsetProtocol::SurroundSoundConfig config, QString reason);
    // The reason type is written with its class name, matching the spelling under which it is
    // registered.
    void protocolValidationFailed(QString deviceId, HidProtocolService::ProtocolValidationFailureReason reason);

private:
    // To be run once, after the parts exist. Lambda connections are not recognised as duplicates,
    // so a second run would make each handler fire twice.
    void connectParts();
    void log(const QString &line);
    // Milliseconds of the chosen clock, fit for measuring intervals but not for showing a time of
    // day.
    qint64 nowMs() const;
    // Checks only that the objects exist; true does not mean that a device is open or validated.
    bool haveLink() const { return m_transport && m_proxy; }

    // device arrival, validation and drops
    void runAutoProbe();
    void onDeviceListUpdated(const QList<HeadsetProtocol::DiscoveryDeviceInfo> &devices);
    // The reason names what led to the attempt, such as "auto probe" or "legacy-recovery-resume".
    void autoConnect(const QList<HeadsetProtocol::DiscoveryDeviceInfo> &devices, const QString &reason);
    void connectFirstDevice(const QList<HeadsetProtocol::DiscoveryDeviceInfo> &devices, const QString &reason);
    void onConnectRetry();
    void onTransportConnectionChanged(const QString &deviceId, bool connected);
    void onTransportCommError(const QString &deviceId, const QString &error, bool fatal);
    void onTransportDataReceived(const QString &deviceId, const QByteArray &data);
    void onOutgoingFrame(const QByteArray &frame);
    // Leaves the level unused; it is in the signature because the proxy's signal delivers it.
    void onProtocolLogMessage(const QString &message, int level);
    void primeDevice(const QString &deviceId, const QString &reason);
    void onDeviceInfoReceived(const HeadsetProtocol::DeviceInfo &info);
    void collectIdentity(const QString &deviceId, const HeadsetProtocol::DeviceInfo &info);
    void onValidationTimeout(const QString &deviceId, quint64 attempt);
    void onValidationPassed(const QString &deviceId);
    void setProtocolValidated(bool validated);
    // Fed with whether an enumeration found a device, before a connection is tried, so presence
    // says nothing about validation.
    void setTargetDevicePresent(bool present);
    void resetDeviceState(const QString &failureReason);
    void clearLinkAndRequestFields();
    void failPendingRequests(const QString &reason);
    void dropDevice(const QString &deviceId, bool all);

    // heartbeat, link and information
    void publishDeviceInfo(const HeadsetProtocol::DeviceInfo &info);
    void onNotifyBattery(const HeadsetProtocol::BatteryInfo &battery);
    void onNotifyEqAutoReport(const HeadsetProtocol::EQData &eqData);
    void onNotifyNameAndHeadsetFirmware(const HeadsetProtocol::NotifyNameAndHeadsetFirmware &data);
    void onNotifyDongleHeadsetLink(quint8 status);
    void onSurroundSoundConfigReceived(const HeadsetProtocol::SurroundSoundConfig &config);
    void onDongleLinkRecheckTimer();
    void queryDongleLinkIfNoAutoReport(const QString &deviceId);
    void onHeartbeatFallback(const QString &deviceId);
    void sendQueuedBasicInfoQuery(const QString &deviceId, quint8 type);
    void setHeadsetLinkState(bool up, const QString &reason);
    void updateDongleLinkRecheckTimer();

    // typed requests
    bool requestGateOpen() const;
    void onResponseReceived(quint16 cmd, quint8 seq, HeadsetProtocol::ResponseStatus status, const QByteArray &payload);
    void onCommandFailed(quint16 cmd, const QString &error);
    void onTimeoutError(quint16 cmd, quint8 seq, const QString &info);
    void resolveFailure(quint16 cmd, const QString &text, bool timeout);
    void reportMicDenoisingResult(bool success, const QString &reason);

    // Returns at once if the thread is not running. Afterwards m_handler must not be used, as it
    // is deleted when the thread finishes.
    void stopProtocolThread();

    // Declared first because members are initialised in this order and the constructor body reads
    // it for the timers.
    const HidProtocolServiceTimings m_timings;
    // Not owned. It is also handed to the handler on the protocol thread, so a custom clock has to
    // stand calls from both threads.
    const Platform::MonotonicClock *m_clock = nullptr;

    // A child of the service, which deletes it. The transport and discovery adapters both work on
    // this one manager, so suspending it affects both.
    HidManager *m_hidManager = nullptr;
    HeadsetProtocol::IHidTransport *m_transport = nullptr;
    HeadsetProtocol::IDeviceDiscovery *m_discovery = nullptr;
    // Has no parent and lives on m_protocolThread; its deletion is tied to that thread's finished
    // signal.
    HeadsetProtocol::ProtocolHandler *m_handler = nullptr;
    QThread *m_protocolThread = nullptr;
    // The service's side of the handler: the handlers here connect to the proxy's signals, not to
    // m_handler.
    ProtocolProxy *m_proxy = nullptr;
    // Repeats at dongleLinkRecheckMs until stopped, unlike the single-shot retry timer.
    QTimer m_dongleLinkRecheckTimer;
    QTimer m_connectRetryTimer; // the throttled attempt, once at the end of the window

    // state record
    bool m_transportConnected = false;
    QString m_lastPrimedDeviceId;
    qint64 m_lastPrimeAtMs = 0;
    bool m_connectInProgress = false;
    // Tells "no attempt yet" from an attempt at time 0, which a monotonic clock may really return.
    bool m_connectAttempted = false;
    qint64 m_lastConnectAttemptAtMs = 0;
    // Kept with the reason so that the delayed attempt has the same two arguments autoConnect
    // takes.
    QList<HeadsetProtocol::DiscoveryDeviceInfo> m_throttledDevices;
    QString m_throttledReason;
    bool m_autoReconnectSuspended = false;
    // Guards both ends of the session, so a repeated begin or an end without a begin has no
    // effect.
    bool m_exclusiveOtaActive = false;
    bool m_validationInProgress = false;
    QString m_validationDeviceId;
    quint64 m_validationAttempt = 0; // ties each validation time-out to its prime
    bool m_has0B = false;
    bool m_hasFF = false;
    quint16 m_brandCid = 0;
    quint16 m_brandBid = 0;
    quint16 m_brandPid = 0;
    int m_rxDuringValidation = 0;
    QStringList m_lastSamples;
    QString m_heartbeatPendingDeviceId;
    bool m_awaitingLinkAutoReport = false;
    QString m_linkDeviceId;
    bool m_targetDevicePresent = false;
    bool m_protocolValidated = false;
    bool m_headsetLinkUp = false;
    // Separates a link that is down from one not yet reported, since m_headsetLinkUp is false in
    // both cases.
    bool m_headsetLinkKnown = false;
    bool m_batteryRefreshPending = false;
    QString m_infoRefreshDeviceId;
    // Starts at -1, outside the levels, so that 0 can still be a real one.
    int m_lastToneVolume = -1;
    bool m_toneVolumePending = false;
    int m_pendingToneVolume = -1;
    bool m_deviceNamePending = false;
    QString m_pendingDeviceName;
    bool m_factoryResetPending = false;
    bool m_micDenoisingPending = false;
    bool m_micDenoisingResultSuppressed = false;
    bool m_pendingMicDenoisingEnabled = false;
    bool m_micDenoisingQueryPending = false;
    bool m_surroundPending = false;
    HeadsetProtocol::SurroundSoundConfig m_pendingSurroundConfig;
    // A count where the other requests have a flag, because several curves can be outstanding at
    // once.
    int m_eqPendingCount = 0; // equalizer sends handed to the handler without an outcome yet
};
