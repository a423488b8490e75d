// Device connection, identity validation and drops of HidProtocolService.

#include "protocol/HidProtocolService.h"

#include "hid/IDeviceDiscovery.h"
#include "hid/IHidTransport.h"
#include "protocol/ProtocolHandler.h"
#include "protocol/ProtocolProxy.h"
#include "protocol/VidPidKey.h"

#include <QMetaObject>

using HeadsetProtocol::DiscoveryDeviceInfo;

namespace {

// Takes a headset device from being listed to being validated, and undoes that state when the
// device drops. A device list leads through autoConnect to a transport connect, and the connection
// report calls primeDevice, which sends two identity queries and arms a time-out. The answers
// gather in collectIdentity until the device passes or is disconnected. Passing starts the wait
// for the first packet, which turns the heartbeat on. Received bytes go to the handler and
// outgoing frames to the transport while m_transportConnected is true. The drop paths share
// resetDeviceState, which fails outstanding requests before it clears their fields.
QString hexBytes(const QByteArray &data)
{
    return QString::fromLatin1(data.toHex(' ').toUpper());
}

// Pads to four upper-case hex digits, so 26 becomes "001A" and IDs line up in the log.
QString hex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Texts handed to failPendingRequests, so a failed request tells whether the device went away, the
// link broke or the connection was primed anew.
const QString kReasonDisconnected = QStringLiteral("device disconnected");
const QString kReasonCommFailed = QStringLiteral("device communication failed");
const QString kReasonPrimedAgain = QStringLiteral("device connection restarted");

// Upper bound of m_lastSamples, which keeps the time-out log line short however much a device
// sends while it is being validated.
constexpr int kMaxSamples = 3;

} // namespace

// An empty result means that no device is open or that there is no transport; autoConnect relies
// on the same empty ID to decide that it may connect.
QString HidProtocolService::currentDeviceId() const
{
    return m_transport ? m_transport->currentDeviceId() : QString();
}

// Presence is published before the connect attempt, so listeners hear that a device is there
// before any signal that its connection causes. An empty list clears the presence, and autoConnect
// then returns without doing anything.
void HidProtocolService::onDeviceListUpdated(const QList<DiscoveryDeviceInfo> &devices)
{
    log(QStringLiteral("[HID] hotplug: device list updated count=%1").arg(devices.size()));
    setTargetDevicePresent(!devices.isEmpty());
    autoConnect(devices, QStringLiteral("hotplug auto-reconnect"));
}

// Signals on a change only, because discovery may deliver many lists in a row with the same
// presence.
void HidProtocolService::setTargetDevicePresent(bool present)
{
    if (present == m_targetDevicePresent)
        return;
    m_targetDevicePresent = present;
    log(QStringLiteral("[HID][State] target-device-present changed=%1").arg(flag(present)));
    emit targetDevicePresentChanged(present);
}

// Connects only when nothing is open, no attempt is running and reconnecting is not suspended.
// Attempts are spaced by connectThrottleMs, counted from the start of the last one whether it
// succeeded or failed.
void HidProtocolService::autoConnect(const QList<DiscoveryDeviceInfo> &devices, const QString &reason)
{
    if (!haveLink() || m_autoReconnectSuspended)
        return;
    if (!m_transport->currentDeviceId().isEmpty() || devices.isEmpty() || m_connectInProgress)
        return;
    const qint64 now = nowMs();
    const qint64 elapsed = now - m_lastConnectAttemptAtMs;
    // m_connectAttempted lets the very first attempt through, as m_lastConnectAttemptAtMs holds no
    // real time before it.
    if (m_connectAttempted && elapsed < m_timings.connectThrottleMs) {
        // Dropped by the throttle: tried once more when the window ends, with
        // the newest list by then, so a device listed just after a failed
        // attempt is not left closed until the next hot-plug event.
        m_throttledDevices = devices;
        m_throttledReason = reason;
        // A running timer is left alone, so a burst of lists cannot push the retry back; only the
        // stored list and reason are replaced. With a throttle of 1000 ms and an attempt 300 ms
        // ago, the retry starts in 700 ms.
        if (!m_connectRetryTimer.isActive()) {
            const int remaining = int(m_timings.connectThrottleMs - elapsed);
            m_connectRetryTimer.start(qMax(remaining, 0));
            log(QStringLiteral("[HID] %1: connect throttled, retry in %2 ms").arg(reason).arg(remaining));
        }
        return;
    }
    connectFirstDevice(devices, reason);
}

// Repeats the checks of autoConnect except the throttle, because a device may have been opened or
// reconnecting suspended while the timer ran.
void HidProtocolService::onConnectRetry()
{
    // Moved into locals, since connectFirstDevice clears m_throttledDevices while it still needs
    // the list passed to it. The exchange also empties the store when one of the checks below
    // returns early.
    const QList<DiscoveryDeviceInfo> devices = std::exchange(m_throttledDevices, {});
    const QString reason = std::exchange(m_throttledReason, {});
    if (!haveLink() || m_autoReconnectSuspended || m_connectInProgress || devices.isEmpty())
        return;
    if (!m_transport->currentDeviceId().isEmpty())
        return;
    connectFirstDevice(devices, reason + QStringLiteral(" (throttle retry)"));
}

// Opens the first entry only; the caller must pass a list that is not empty, as first() has no
// result for an empty one.
void HidProtocolService::connectFirstDevice(const QList<DiscoveryDeviceInfo> &devices, const QString &reason)
{
    // This attempt replaces a waiting retry, which would otherwise fire later with an older list.
    m_connectRetryTimer.stop();
    m_throttledDevices.clear();
    const QString path = devices.first().path;
    // Set before the call into the transport, so a device list arriving while connectDevice runs
    // cannot start a second attempt from autoConnect or onConnectRetry.
    m_connectInProgress = true;
    m_connectAttempted = true;
    m_lastConnectAttemptAtMs = nowMs();
    // The transport reports the connection within this call, so priming runs
    // before the result is logged.
    const HeadsetProtocol::TransportConnectResult result = m_transport->connectDevice(path);
    m_connectInProgress = false;
    if (result.success)
        log(QStringLiteral("[HID] %1: connected %2").arg(reason, path));
    else
        log(QStringLiteral("[HID] %1: connect failed: %2")
                .arg(reason, result.message.isEmpty() ? QStringLiteral("unknown") : result.message));
}

// Entry point for both directions of the transport's report: a connection starts validation, a
// loss takes the whole device state down.
void HidProtocolService::onTransportConnectionChanged(const QString &deviceId, bool connected)
{
    // Has to be set before priming, because onOutgoingFrame discards frames while it is false and
    // the identity queries would be lost.
    m_transportConnected = connected;
    if (connected) {
        primeDevice(deviceId, QStringLiteral("connection-ready"));
    } else {
        if (m_proxy) {
            m_proxy->setHeartbeatEnabled(false);
            m_proxy->resetTransportState();
        }
        // Must come before resetDeviceState, which clears m_validationDeviceId; after that an
        // interrupted validation could no longer be recognised. A loss outside validation emits no
        // validation failure.
        if (!deviceId.isEmpty() && !m_validationDeviceId.isEmpty() && deviceId == m_validationDeviceId) {
            log(QStringLiteral("[HID][State] validation-aborted-by-transport-disconnect device=%1").arg(deviceId));
            emit protocolValidationFailed(deviceId, TransportLostDuringValidation);
        }
        if (!m_validationDeviceId.isEmpty() || !m_heartbeatPendingDeviceId.isEmpty())
            log(QStringLiteral("[HID][State] connection-drop-clear validationDevice=%1 heartbeatPendingDevice=%2")
                    .arg(m_validationDeviceId, m_heartbeatPendingDeviceId));
        // A device back on the same path is a new arrival, not a duplicate.
        m_lastPrimedDeviceId.clear();
        // This marks the link state as unknown, so the setHeadsetLinkState(false) call below emits
        // its signal even if the link was already down.
        resetDeviceState(kReasonDisconnected);
        setProtocolValidated(false);
        setHeadsetLinkState(false, QStringLiteral("transport-disconnected"));
    }
    log(QStringLiteral("[HID] %1 connectionChanged connected=%2").arg(deviceId, flag(connected)));
}

// A fatal error gets the same clean-up as a disconnect without waiting for the transport to report
// one. An error that is not fatal is only logged and leaves validation, heartbeat and requests as
// they are.
void HidProtocolService::onTransportCommError(const QString &deviceId, const QString &error, bool fatal)
{
    if (fatal && m_proxy) {
        log(QStringLiteral("[HID][State] comm-fatal-clear device=%1").arg(deviceId));
        m_transportConnected = false;
        // Reported while m_validationDeviceId is still filled. The reset below empties it, so a
        // disconnect report for the same loss does not emit the failure a second time.
        if (!deviceId.isEmpty() && !m_validationDeviceId.isEmpty() && deviceId == m_validationDeviceId) {
            log(QStringLiteral("[HID][State] validation-aborted-by-comm-fatal device=%1").arg(deviceId));
            emit protocolValidationFailed(deviceId, TransportLostDuringValidation);
        }
        m_lastPrimedDeviceId.clear();
        resetDeviceState(kReasonCommFailed);
        m_proxy->setHeartbeatEnabled(false);
        m_proxy->resetTransportState();
        setProtocolValidated(false);
        setHeadsetLinkState(false, QStringLiteral("fatal-comm-error"));
    }
    log(QStringLiteral("[HID] %1 %2 fatal=%3").arg(deviceId, error, flag(fatal)));
}

// Starts a connection from zero: old requests and link state are dropped, then the device has to
// prove its identity. The heartbeat stays off until validation has passed and a packet arrives or
// the fallback timer fires.
void HidProtocolService::primeDevice(const QString &deviceId, const QString &reason)
{
    if (!haveLink() || deviceId.isEmpty())
        return;
    if (m_autoReconnectSuspended) {
        log(QStringLiteral("[HID] %1: skip prime (recovery session active) for %2").arg(reason, deviceId));
        return;
    }
    const qint64 now = nowMs();
    // Both parts must match: another device is primed at once, and the same one again once the
    // window has passed. With a window of 500 ms, a second report after 200 ms is skipped and one
    // after 600 ms primes again. Drops clear m_lastPrimedDeviceId, so a real reconnect is not
    // mistaken for a repeat.
    if (deviceId == m_lastPrimedDeviceId && now - m_lastPrimeAtMs < m_timings.duplicatePrimeWindowMs) {
        log(QStringLiteral("[HID] %1: skip duplicated prime for %2").arg(reason, deviceId));
        return;
    }
    m_lastPrimedDeviceId = deviceId;
    m_lastPrimeAtMs = now;

    const int payloadSize = isReceiverDeviceId(deviceId) ? HeadsetProtocol::kReceiverPayloadPerFrame
                                                         : HeadsetProtocol::kMaxPayloadPerFrame;
    // Queued so that the size is changed in the handler's own thread. With the handler as context
    // object, Qt discards the call if the handler is destroyed first.
    if (m_handler) {
        HeadsetProtocol::ProtocolHandler *handler = m_handler;
        QMetaObject::invokeMethod(
            handler, [handler, payloadSize] { handler->setMaxSendPayloadSize(payloadSize); }, Qt::QueuedConnection);
    }
    // Whatever the handler still holds belongs to the previous connection:
    // it ends now, before the new device's first answer can be read.
    m_proxy->resetTransportState();
    m_proxy->setStripReportId(true);
    m_proxy->setHeartbeatIntervalMs(m_timings.heartbeatIntervalMs);
    m_proxy->setHeartbeatEnabled(false);

    // Comes before clearLinkAndRequestFields, which wipes the pending flags and values that
    // describe these requests.
    failPendingRequests(kReasonPrimedAgain);
    setProtocolValidated(false);
    // Set directly, without a signal: the state is unknown rather than down. The first link report
    // then counts as a change whichever value it carries.
    m_headsetLinkUp = false;
    m_headsetLinkKnown = false;
    clearLinkAndRequestFields();

    m_validationInProgress = true;
    m_validationDeviceId = deviceId;
    // A fresh number for each validation lets onValidationTimeout tell its own run from a later
    // one on the same path.
    const quint64 attempt = ++m_validationAttempt;
    m_has0B = false;
    m_hasFF = false;
    // Zeroed so that the brand IDs of the previous device cannot count for this one; zero also
    // fails the check in collectIdentity.
    m_brandCid = m_brandBid = m_brandPid = 0;
    m_rxDuringValidation = 0;
    m_lastSamples.clear();

    // The two answers may come in either order or together, and validation ends only when both are
    // there.
    m_proxy->sendGetBasicInfo(0x0B);
    m_proxy->sendGetBasicInfo(0xFF);
    log(QStringLiteral("[HID] %1: validating with 0x0B/0xFF before enabling heartbeat (%2)").arg(reason, deviceId));
    log(QStringLiteral("[HID][State] validation-start device=%1 timeoutMs=%2 heartbeatIntervalMs=%3")
            .arg(deviceId)
            .arg(m_timings.validationTimeoutMs)
            .arg(m_timings.heartbeatIntervalMs));
    // Precise: a coarse timer may end the window up to 5 % early and reject a
    // device that answers in time.
    QTimer::singleShot(m_timings.validationTimeoutMs, Qt::PreciseTimer, this,
                       [this, deviceId, attempt] { onValidationTimeout(deviceId, attempt); });
}

void HidProtocolService::onDeviceInfoReceived(const HeadsetProtocol::DeviceInfo &info)
{
    if (!haveLink())
        return;
    const QString id = m_transport->currentDeviceId();
    // Until validation has passed, answers serve only as proof of identity. Name, battery or link
    // values in them are not published.
    if (m_validationInProgress) {
        // Answers of any other device, or from before this validation's
        // device was current, count for nothing and publish nothing.
        if (!id.isEmpty() && id == m_validationDeviceId)
            collectIdentity(id, info);
        return;
    }
    publishDeviceInfo(info);
}

// Gathers the two proofs across calls. If the first answer carries only deviceId, has0B is 1 and
// hasFF is 0 and the method waits; the next one with deviceIdInfo completes the pair and the
// decision follows.
void HidProtocolService::collectIdentity(const QString &deviceId, const HeadsetProtocol::DeviceInfo &info)
{
    // Having this item is enough to count; its bytes are logged but not compared with anything.
    if (!info.deviceId.isEmpty()) {
        m_has0B = true;
        log(QStringLiteral("[HID] validation parse 0x0B: deviceId0B(hex)=%1").arg(hexBytes(info.deviceId)));
    }
    if (info.deviceIdInfo) {
        m_hasFF = true;
        m_brandCid = info.deviceIdInfo->cid;
        m_brandBid = info.deviceIdInfo->bid;
        m_brandPid = info.deviceIdInfo->pid;
        log(QStringLiteral("[HID] validation parse 0xFF: CID=0x%1 BID=0x%2 PID=0x%3")
                .arg(hex4(m_brandCid), hex4(m_brandBid), hex4(m_brandPid)));
    }
    if (!(m_has0B && m_hasFF)) {
        log(QStringLiteral("[HID][State] validation-progress device=%1 has0B=%2 hasFF=%3")
                .arg(deviceId, flag(m_has0B), flag(m_hasFF)));
        return;
    }
    log(QStringLiteral("[HID] validation summary: has0B=%1 hasFF=%2 CID=0x%3 BID=0x%4 PID=0x%5")
            .arg(flag(m_has0B), flag(m_hasFF), hex4(m_brandCid), hex4(m_brandBid), hex4(m_brandPid)));
    // The company ID must match exactly, while the other two only have to be non-zero. A device
    // with the right CID and BID 0x0001 but PID 0x0000 is rejected.
    const bool pass = m_brandCid == HeadsetProtocol::kCompanyIdentifier && m_brandBid != 0 && m_brandPid != 0;
    if (pass) {
        onValidationPassed(deviceId);
        return;
    }
    log(QStringLiteral("[HID] validation failed: 0x0B/0xFF not allowed (CID=0x%1 BID=0x%2 PID=0x%3), disconnect %4")
            .arg(hex4(m_brandCid), hex4(m_brandBid), hex4(m_brandPid), deviceId));
    // Emitted before the disconnect, so listeners learn the reason before the signals of the drop
    // itself.
    emit protocolValidationFailed(deviceId, IdentityRejected);
    disconnectDevice(deviceId);
}

// The validation fields are cleared before the state is published, since handlers of the signal
// and the link timer both depend on validation being over. The brand IDs stay, because
// validatedProductId reads m_brandPid.
void HidProtocolService::onValidationPassed(const QString &deviceId)
{
    m_validationInProgress = false;
    m_validationDeviceId.clear();
    m_has0B = false;
    m_hasFF = false;
    setProtocolValidated(true);

    // Arms the heartbeat for this device only; onTransportDataReceived or onHeartbeatFallback,
    // whichever comes first, enables it and clears this ID.
    m_heartbeatPendingDeviceId = deviceId;
    // Needed before updateDongleLinkRecheckTimer, which runs the timer only if this ID equals the
    // transport's current device.
    m_linkDeviceId = deviceId;
    m_awaitingLinkAutoReport = true;
    updateDongleLinkRecheckTimer();
    log(QStringLiteral("[HID] validation passed, heartbeat arming (%1)").arg(deviceId));
    log(QStringLiteral("[HID][State] heartbeat-wait-first-packet device=%1 fallbackDelayMs=%2")
            .arg(deviceId)
            .arg(m_timings.heartbeatFallbackMs));
    log(QStringLiteral("[HID][State] dongle-link-await-auto-report device=%1 timeoutMs=%2")
            .arg(deviceId)
            .arg(m_timings.linkAutoReportWaitMs));
    // Both timers carry the device ID, and their handlers check the state again when they fire, so
    // neither has to be cancelled when the device drops.
    QTimer::singleShot(m_timings.linkAutoReportWaitMs, this,
                       [this, deviceId] { queryDongleLinkIfNoAutoReport(deviceId); });
    QTimer::singleShot(m_timings.heartbeatFallbackMs, this, [this, deviceId] { onHeartbeatFallback(deviceId); });
}

// Also fires after a validation that has already ended, and then returns because
// m_validationInProgress is false.
void HidProtocolService::onValidationTimeout(const QString &deviceId, quint64 attempt)
{
    // Only the validation this timer was armed for: a later prime of the
    // same device has its own time-out.
    if (!m_transport || !m_validationInProgress || attempt != m_validationAttempt || m_validationDeviceId != deviceId
        || m_transport->currentDeviceId() != deviceId)
        return;
    // Logged before the disconnect, because resetDeviceState erases the flags, the packet count
    // and the samples. They show whether the device was silent or sent something that did not
    // complete the proof.
    log(QStringLiteral("[HID][Diag] validation-timeout snapshot device=%1 has0B=%2 hasFF=%3 CID=0x%4 BID=0x%5 "
                       "PID=0x%6 hidRxDuringValidation=%7 lastSamples=%8")
            .arg(deviceId, flag(m_has0B), flag(m_hasFF), hex4(m_brandCid), hex4(m_brandBid), hex4(m_brandPid))
            .arg(m_rxDuringValidation)
            .arg(m_lastSamples.isEmpty() ? QStringLiteral("(none)") : m_lastSamples.join(QStringLiteral(" ;; "))));
    log(QStringLiteral("[HID] validation timeout, disconnect device (%1)").arg(deviceId));
    log(QStringLiteral("[HID][State] validation-timeout device=%1 action=disconnect").arg(deviceId));
    emit protocolValidationFailed(deviceId, ValidationTimeout);
    disconnectDevice(deviceId);
}

// Does three things with a packet in turn: notes it for the time-out log, uses it as the sign of
// life that starts the heartbeat, and passes it on for parsing.
void HidProtocolService::onTransportDataReceived(const QString &deviceId, const QByteArray &data)
{
    log(QStringLiteral("[HID][Raw][RX] device=%1 bytes=%2 hex=%3").arg(deviceId).arg(data.size()).arg(hexBytes(data)));
    const QString current = m_transport ? m_transport->currentDeviceId() : QString();
    if (m_validationInProgress && deviceId == m_validationDeviceId && deviceId == current) {
        ++m_rxDuringValidation;
        // Drops the oldest sample first, so after five packets the list holds the third, fourth
        // and fifth.
        if (m_lastSamples.size() >= kMaxSamples)
            m_lastSamples.removeFirst();
        m_lastSamples.append(hexBytes(data));
    }
    // Packets that arrive during validation do not start the heartbeat. The ID is cleared below,
    // so this happens once per passed validation.
    if (m_transportConnected && m_proxy && !m_validationInProgress && !m_heartbeatPendingDeviceId.isEmpty()
        && m_heartbeatPendingDeviceId == deviceId) {
        m_proxy->setHeartbeatEnabled(true);
        log(QStringLiteral("[HID] first data received, heartbeat enabled (%1)").arg(deviceId));
        log(QStringLiteral("[HID][State] heartbeat-enabled device=%1 trigger=first-packet size=%2")
                .arg(deviceId)
                .arg(data.size()));
        m_heartbeatPendingDeviceId.clear();
    }
    // Runs during validation too, as the identity answers reach the parser this way. Data from a
    // device that is not the current one is left out. The queued call holds its own copy of the
    // bytes.
    if (m_transport && m_handler && !deviceId.isEmpty() && deviceId == current)
        QMetaObject::invokeMethod(m_handler, "onIncomingData", Qt::QueuedConnection, Q_ARG(QByteArray, data));
}

// Logs each frame, including those then discarded because the transport is gone or not connected;
// a TX line alone does not prove that a frame was sent.
void HidProtocolService::onOutgoingFrame(const QByteArray &frame)
{
    log(QStringLiteral("[HID][ProtocolFrame][TX] bytes=%1 hex=%2").arg(frame.size()).arg(hexBytes(frame)));
    if (m_transport && m_transportConnected)
        m_transport->sendData(QStringLiteral("protocol"), frame);
}

// The part for false runs even if the state was already false, so the timer and the microphone
// request are settled on every drop. The signal is sent only on a change.
void HidProtocolService::setProtocolValidated(bool validated)
{
    if (!validated) {
        m_dongleLinkRecheckTimer.stop();
        reportMicDenoisingResult(false, QStringLiteral("protocol validation lost"));
        m_micDenoisingQueryPending = false;
    }
    if (validated == m_protocolValidated)
        return;
    m_protocolValidated = validated;
    log(QStringLiteral("[HID][State] protocol-validated changed=%1").arg(flag(validated)));
    emit protocolValidatedChanged(validated);
}

// The reset every drop applies. Outstanding requests end here with their
// failure signals, before the validated state falls, so a caller's
// in-flight state never outlives the device.
void HidProtocolService::resetDeviceState(const QString &failureReason)
{
    failPendingRequests(failureReason);
    m_validationInProgress = false;
    m_validationDeviceId.clear();
    m_has0B = false;
    m_hasFF = false;
    m_rxDuringValidation = 0;
    m_lastSamples.clear();
    // m_headsetLinkUp is left to the callers, which follow up with setHeadsetLinkState(false) so
    // that the change is signalled.
    m_headsetLinkKnown = false;
    clearLinkAndRequestFields();
}

// Clears silently, so requests must have been failed beforehand. With the device IDs emptied,
// timers still running for the old device find no match and do nothing.
void HidProtocolService::clearLinkAndRequestFields()
{
    m_heartbeatPendingDeviceId.clear();
    m_linkDeviceId.clear();
    m_infoRefreshDeviceId.clear();
    m_awaitingLinkAutoReport = false;
    m_batteryRefreshPending = false;
    // -1 lies outside the published range of 1 to 7, so the first valid volume of the next device
    // counts as new.
    m_lastToneVolume = -1;
    m_toneVolumePending = false;
    m_pendingToneVolume = -1;
    m_deviceNamePending = false;
    m_pendingDeviceName.clear();
    m_factoryResetPending = false;
    m_surroundPending = false;
    m_eqPendingCount = 0;
}

void HidProtocolService::disconnectDevice(const QString &deviceId)
{
    dropDevice(deviceId, false);
}

void HidProtocolService::disconnectAllDevices()
{
    dropDevice(QString(), true);
}

// The service's state is reset whichever device is named; the ID and the flag only decide what the
// transport closes and which reason is logged.
void HidProtocolService::dropDevice(const QString &deviceId, bool all)
{
    // Cleared first, so frames produced during the clean-up are discarded by onOutgoingFrame.
    m_transportConnected = false;
    m_lastPrimedDeviceId.clear();
    resetDeviceState(kReasonDisconnected);
    setProtocolValidated(false);
    setHeadsetLinkState(false, all ? QStringLiteral("manual-disconnect-all") : QStringLiteral("manual-disconnect-device"));
    if (m_proxy) {
        m_proxy->setHeartbeatEnabled(false);
        m_proxy->resetTransportState();
    }
    if (!m_transport)
        return;
    // The transport is closed last. If it reports the loss from within this call, the validation
    // ID is already empty and no second validation failure is emitted.
    if (all)
        m_transport->disconnectAll();
    else
        m_transport->disconnectDevice(deviceId);
}
