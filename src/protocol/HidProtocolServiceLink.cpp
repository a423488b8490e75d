// Heartbeat, headset link and device information of HidProtocolService.

#include "protocol/HidProtocolService.h"

#include "hid/IHidTransport.h"
#include "protocol/ProtocolProxy.h"
#include "protocol/VidPidKey.h"

namespace {

// Keeps track of a validated device: whether its heartbeat runs, whether the headset is linked,
// and what it reports about itself. Link reports, sent unasked or in answer to a 0x09 query, meet
// in setHeadsetLinkState, which signals a change and on link-up asks for the basic information.
// The answers come back through publishDeviceInfo, where pending flags decide which values are
// signalled. Delayed actions carry a device ID and check it against the current device when they
// fire, since the device may have changed meanwhile.
QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Two upper-case digits with a leading zero, so 9 becomes "09".
QString hex2(quint8 value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

// For the log only. A level of 80 percent while charging gives "80%(charging)", and a missing
// level gives "-", which keeps it apart from a reading of 0.
QString levelText(std::optional<quint8> level)
{
    if (!level)
        return QStringLiteral("-");
    return QStringLiteral("%1%%2")
        .arg(HeadsetProtocol::BatteryInfo::percent(*level))
        .arg(HeadsetProtocol::BatteryInfo::isCharging(*level) ? QStringLiteral("(charging)") : QString());
}

// Shows the byte as received, before percent and charging state are taken from it, so both forms
// can be compared in the log.
QString rawLevel(std::optional<quint8> level)
{
    return level ? QStringLiteral("0x") + hex2(*level) : QStringLiteral("-");
}

// The one value that counts as linked, for notifications and query answers alike; any other status
// is treated as down.
constexpr quint8 kLinked = 0x00;

} // namespace

// m_brandPid is filled during validation and survives a drop, so it is handed out only while the
// device is validated. Validation requires a non-zero PID, which makes 0 a clear sign for "none".
quint16 HidProtocolService::validatedProductId() const
{
    return m_protocolValidated ? m_brandPid : 0;
}

// Starts the heartbeat for a device that sends nothing by itself after validation. If the first
// packet came earlier, the pending ID is already cleared and this does nothing.
void HidProtocolService::onHeartbeatFallback(const QString &deviceId)
{
    if (!haveLink()) {
        log(QStringLiteral("[HID][State] heartbeat-fallback-abort device=%1 reason=missing-transport-or-proxy").arg(deviceId));
        return;
    }
    if (!m_transportConnected) {
        log(QStringLiteral("[HID][State] heartbeat-fallback-abort device=%1 reason=transport-disconnected").arg(deviceId));
        return;
    }
    // The device was primed again after this timer was set; the heartbeat has to wait for that
    // validation to pass.
    if (m_validationInProgress) {
        log(QStringLiteral("[HID][State] heartbeat-fallback-abort device=%1 reason=validation-still-pending").arg(deviceId));
        return;
    }
    if (m_heartbeatPendingDeviceId != deviceId) {
        log(QStringLiteral("[HID][State] heartbeat-fallback-skip device=%1 reason=already-enabled-or-cleared").arg(deviceId));
        return;
    }
    // The pending ID alone is not enough, as the transport may already have another device open.
    const QString current = m_transport->currentDeviceId();
    if (current != deviceId) {
        log(QStringLiteral("[HID][State] heartbeat-fallback-abort device=%1 reason=device-switched current=%2")
                .arg(deviceId, current));
        return;
    }
    m_proxy->setHeartbeatEnabled(true);
    log(QStringLiteral("[HID] heartbeat fallback enabled (%1)").arg(deviceId));
    log(QStringLiteral("[HID][State] heartbeat-enabled device=%1 trigger=fallback").arg(deviceId));
    // Cleared so that the next packet does not enable the heartbeat a second time.
    m_heartbeatPendingDeviceId.clear();
}

// A report that comes by itself ends the wait, and queryDongleLinkIfNoAutoReport then skips its
// query.
void HidProtocolService::onNotifyDongleHeadsetLink(quint8 status)
{
    if (m_awaitingLinkAutoReport) {
        m_awaitingLinkAutoReport = false;
        log(QStringLiteral("[HID][State] dongle-link-notify-received source=auto-report"));
    }
    // The three-way text is for the log. A status of 0x02 is logged as "unknown" and then passed
    // on as not linked, since it differs from kLinked.
    const QString state = status == 0x00   ? QStringLiteral("connected")
                          : status == 0x01 ? QStringLiteral("disconnected")
                                           : QStringLiteral("unknown");
    log(QStringLiteral("[HID][Notify 0x11/0x04] dongle-headset link=%1(0x%2)").arg(state, hex2(status)));
    setHeadsetLinkState(status == kLinked, QStringLiteral("notify-0x11-0x04"));
}

// Asks for the link state once if the device has not reported it within the waiting time after
// validation. The answer arrives as device information and reaches setHeadsetLinkState from
// publishDeviceInfo.
void HidProtocolService::queryDongleLinkIfNoAutoReport(const QString &deviceId)
{
    if (!haveLink()) {
        log(QStringLiteral("[HID][State] dongle-link-query-abort device=%1 reason=missing-transport-or-proxy").arg(deviceId));
        return;
    }
    if (!m_transportConnected) {
        log(QStringLiteral("[HID][State] dongle-link-query-abort device=%1 reason=transport-disconnected").arg(deviceId));
        return;
    }
    if (m_validationInProgress) {
        log(QStringLiteral("[HID][State] dongle-link-query-abort device=%1 reason=validation-still-pending").arg(deviceId));
        return;
    }
    if (!m_awaitingLinkAutoReport) {
        log(QStringLiteral("[HID][State] dongle-link-query-skip device=%1 reason=auto-report-received").arg(deviceId));
        return;
    }
    // m_linkDeviceId names the device that passed validation last, so a timer left over from an
    // earlier one stops here.
    if (m_linkDeviceId != deviceId) {
        log(QStringLiteral("[HID][State] dongle-link-query-abort device=%1 reason=query-target-changed target=%2")
                .arg(deviceId, m_linkDeviceId));
        return;
    }
    const QString current = m_transport->currentDeviceId();
    if (current != deviceId) {
        log(QStringLiteral("[HID][State] dongle-link-query-abort device=%1 reason=device-switched current=%2")
                .arg(deviceId, current));
        return;
    }
    m_awaitingLinkAutoReport = false;
    m_proxy->sendGetBasicInfo(0x09);
    log(QStringLiteral("[HID][State] dongle-link-query-triggered device=%1 cmd=GetBasicInfo(0x09)").arg(deviceId));
}

// All link changes go through here. The reason is used for the log only and does not affect the
// outcome.
void HidProtocolService::setHeadsetLinkState(bool up, const QString &reason)
{
    // Done before the check for an unchanged state, so a pending microphone request is settled
    // even if the link already counted as down. The suppressed flag keeps repeated calls from
    // emitting the failure again.
    if (!up) {
        m_micDenoisingQueryPending = false;
        if (m_micDenoisingPending && !m_micDenoisingResultSuppressed) {
            // Failed now; the request's own late outcome is then dropped.
            m_micDenoisingResultSuppressed = true;
            emit micDenoisingSetFailed(m_pendingMicDenoisingEnabled, QStringLiteral("headset disconnected"));
        }
    }
    // An equal value is dropped only if the state is known. After a reset the first report passes
    // even when it says "down" and m_headsetLinkUp is already false.
    if (up == m_headsetLinkUp && m_headsetLinkKnown)
        return;
    m_headsetLinkKnown = true;
    m_headsetLinkUp = up;
    // Has to follow the assignment above, because the timer's condition reads m_headsetLinkUp.
    updateDongleLinkRecheckTimer();
    log(QStringLiteral("[HID][State] headset-link changed=%1 reason=%2").arg(flag(up), reason));
    emit headsetLinkChanged(up);

    if (!up || !haveLink())
        return;
    const QString id = m_transport->currentDeviceId();
    if (id.isEmpty())
        return;
    // Remembers who was asked. The first battery reading from this device is then published even
    // if it is 0, which publishDeviceInfo otherwise holds back.
    m_infoRefreshDeviceId = id;
    m_batteryRefreshPending = true;
    m_proxy->sendGetBasicInfo(0x01);
    m_proxy->sendGetBasicInfo(0x02);
    m_proxy->sendGetBasicInfo(0x08);
    // Only a receiver is asked for the microphone state; the flag lets its answer through once.
    if (isReceiverDeviceId(id)) {
        m_micDenoisingQueryPending = true;
        m_proxy->sendGetBasicInfo(0x17);
        log(QStringLiteral("[HID][MicDenoising] query state cmd=0x10 type=0x17"));
    }
    log(QStringLiteral("[HID][State] headset-link-up query-basic-info device=%1 types=0x01,0x02,0x08").arg(id));
}

// Decides from the current state alone, so it can be called after any change. The timer runs only
// for a validated receiver whose headset is not linked, and it pauses while reconnecting is
// suspended or m_exclusiveOtaActive is set.
void HidProtocolService::updateDongleLinkRecheckTimer()
{
    const QString current = m_transport ? m_transport->currentDeviceId() : QString();
    const bool run = m_transportConnected && m_protocolValidated && !m_validationInProgress && !m_headsetLinkUp
                     && !m_autoReconnectSuspended && !m_exclusiveOtaActive && haveLink() && !m_linkDeviceId.isEmpty()
                     && m_linkDeviceId == current && isReceiverDeviceId(current);
    // Starting a running QTimer would begin its interval again, and frequent calls could then keep
    // it from ever firing.
    if (run && !m_dongleLinkRecheckTimer.isActive())
        m_dongleLinkRecheckTimer.start();
    else if (!run)
        m_dongleLinkRecheckTimer.stop();
}

// Checks the conditions again first, because some of them can change without a call to
// updateDongleLinkRecheckTimer. If they no longer hold, the timer has just been stopped and no
// query is sent.
void HidProtocolService::onDongleLinkRecheckTimer()
{
    updateDongleLinkRecheckTimer();
    if (!m_dongleLinkRecheckTimer.isActive())
        return;
    m_proxy->sendGetBasicInfo(0x09);
    log(QStringLiteral("[HID][State] dongle-link-recheck device=%1 cmd=GetBasicInfo(0x09)").arg(m_linkDeviceId));
}

// Needs a transport, which onDeviceInfoReceived ensures, and runs only outside validation. An
// answer usually carries just some of the items, so each block tests for its own and leaves the
// rest untouched.
void HidProtocolService::publishDeviceInfo(const HeadsetProtocol::DeviceInfo &info)
{
    const QString id = m_transport->currentDeviceId();
    const bool fromRefreshDevice = !id.isEmpty() && id == m_infoRefreshDeviceId;

    // A name made only of spaces counts as missing and does not replace the known one.
    const QString name = info.name.trimmed();
    if (!name.isEmpty()) {
        log(QStringLiteral("[HID][State] emit-headset-name source=get-basic-info value=\"%1\"").arg(name));
        emit headsetNameChanged(name);
    }

    // Only an answer that carries a real battery reading publishes a level;
    // one without the item (or over 100 %) is no reading of 0.
    if (info.hasBattery) {
        const HeadsetProtocol::BatteryInfo &b = info.battery;
        // True for the first battery answer after link-up, provided it comes from the device that
        // was asked.
        const bool refresh = m_batteryRefreshPending && fromRefreshDevice;
        // A left level of 0 with no other level is published only as the answer to that refresh.
        // Without one it is ignored, while a left level of 0 next to a right level is published.
        if (b.levelR || b.levelC || b.levelL != 0 || refresh) {
            const int percent = HeadsetProtocol::BatteryInfo::percent(b.levelL);
            log(QStringLiteral("[HID][State] emit-headset-battery source=get-basic-info value=%1").arg(percent));
            emit headsetBatteryChanged(percent);
            if (refresh)
                m_batteryRefreshPending = false;
        }
    }

    // Only from an answer with the tone item: a missing item reads as level 1.
    if (info.hasToneVolume && info.toneVolume >= 1 && info.toneVolume <= 7 && info.toneVolume != m_lastToneVolume) {
        m_lastToneVolume = info.toneVolume;
        log(QStringLiteral("[HID][State] emit-tone-volume source=get-basic-info value=%1").arg(info.toneVolume));
        emit headsetToneVolumeChanged(info.toneVolume);
    }

    // Taken only as the answer to the query sent at link-up. While a set request is pending the
    // value is left out, as it may still show the state from before that request.
    if (info.micDenoising && m_protocolValidated && m_headsetLinkUp && m_micDenoisingQueryPending
        && !m_micDenoisingPending) {
        m_micDenoisingQueryPending = false;
        log(QStringLiteral("[HID][MicDenoising] state source=0x10/0x17 enabled=%1").arg(flag(*info.micDenoising)));
        emit micDenoisingStateChanged(*info.micDenoising);
    }

    if (info.eqData) {
        log(QStringLiteral("[HID][State] emit-headset-eq source=get-basic-info index=%1").arg(info.eqData->index));
        emit headsetEqReported(*info.eqData);
    }

    if (info.firmware) {
        log(QStringLiteral("[HID][State] emit-firmware-info source=get-basic-info headset=%1 dongle=%2")
                .arg(info.firmware->headsetVersion, info.firmware->dongleVersion));
        emit firmwareInfoChanged(*info.firmware);
    }

    // Kept last because link-up sends new queries and sets the refresh flags. Done earlier, a
    // battery or microphone value in this same answer would be taken for the reply to those
    // queries.
    if (info.dongleHeadsetLink)
        setHeadsetLinkState(*info.dongleHeadsetLink == kLinked, QStringLiteral("get-basic-info-0x09"));
}

// Configurations received during validation are dropped, as the device is not accepted yet. Later
// ones are passed on each time, without comparing them to the previous one.
void HidProtocolService::onSurroundSoundConfigReceived(const HeadsetProtocol::SurroundSoundConfig &config)
{
    if (m_validationInProgress)
        return;
    log(QStringLiteral("[HID][State] emit-surround-config source=protocol enabled=%1 mode=%2 room=%3")
            .arg(config.enabled)
            .arg(config.mode)
            .arg(config.roomSize));
    emit surroundSoundConfigChanged(config);
}

// Only the left level is published; the right and case values appear in the log alone. The pending
// refresh is not touched, so the answer to the query is still published afterwards.
void HidProtocolService::onNotifyBattery(const HeadsetProtocol::BatteryInfo &battery)
{
    log(QStringLiteral("[HID][Notify 0x11/0x01][Raw] battery L=0x%1 R=%2 C=%3")
            .arg(hex2(battery.levelL), rawLevel(battery.levelR), rawLevel(battery.levelC)));
    log(QStringLiteral("[HID][Notify 0x11/0x01] battery L=%1 R=%2 C=%3")
            .arg(levelText(battery.levelL), levelText(battery.levelR), levelText(battery.levelC)));
    // A value that is no real reading ends here, so listeners keep the last good percentage.
    if (!HeadsetProtocol::BatteryInfo::isRealLevel(battery.levelL))
        return;
    const int percent = HeadsetProtocol::BatteryInfo::percent(battery.levelL);
    log(QStringLiteral("[HID][State] emit-headset-battery source=notify value=%1").arg(percent));
    emit headsetBatteryChanged(percent);
}

// Logged without a signal; EQ data reaches listeners through headsetEqReported, from basic
// information answers.
void HidProtocolService::onNotifyEqAutoReport(const HeadsetProtocol::EQData &eqData)
{
    log(QStringLiteral("[HID][Notify 0x11/0x02] EQ index=%1 bandCount=%2 totalGain(raw)=%3")
            .arg(eqData.index)
            .arg(eqData.bandCount)
            .arg(eqData.totalGain));
    log(QStringLiteral("[HID][Notify 0x11/0x02] ignored (not used by current business flow)"));
}

// Leaves the published name and firmware as they are, since publishDeviceInfo emits both from
// query answers.
void HidProtocolService::onNotifyNameAndHeadsetFirmware(const HeadsetProtocol::NotifyNameAndHeadsetFirmware &data)
{
    log(QStringLiteral("[HID][Notify 0x11/0x03] name=\"%1\" headsetFirmware=\"%2\" updateFlag=%3")
            .arg(data.name, data.headsetFirmware, flag(data.otaFlag)));
    log(QStringLiteral("[HID][Notify 0x11/0x03] ignored (not used by current business flow)"));
}

// Sends one query per byte, spread out in time rather than all at once. With a spacing of 50 ms,
// three types go out after 0, 50 and 100 ms; an empty array sends nothing.
void HidProtocolService::queryBasicInfoTypes(const QByteArray &types)
{
    if (!haveLink() || !m_transportConnected || m_validationInProgress)
        return;
    const QString id = m_transport->currentDeviceId();
    if (id.isEmpty())
        return;
    for (qsizetype i = 0; i < types.size(); ++i) {
        const quint8 type = quint8(types[i]);
        // ID and type are captured by value, because the caller's array may be gone when the timer
        // fires.
        QTimer::singleShot(int(i) * m_timings.basicInfoQuerySpacingMs, this,
                           [this, id, type] { sendQueuedBasicInfoQuery(id, type); });
    }
}

// Tests the conditions again at sending time. Queries left over after a drop, a new validation or
// a change of device end here and do not reach the wrong device.
void HidProtocolService::sendQueuedBasicInfoQuery(const QString &deviceId, quint8 type)
{
    if (!haveLink() || !m_transportConnected || m_validationInProgress || m_transport->currentDeviceId() != deviceId)
        return;
    m_proxy->sendGetBasicInfo(type);
    log(QStringLiteral("[HID][State] async-basic-info-query device=%1 type=0x%2").arg(deviceId, hex2(type)));
}
