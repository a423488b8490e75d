// Typed device requests of HidProtocolService and their outcomes.

#include "protocol/HidProtocolService.h"

#include "hid/IHidTransport.h"
#include "protocol/ProtocolProxy.h"
#include "protocol/TlvMessage.h"
#include "protocol/VidPidKey.h"

using HeadsetProtocol::EQData;
using HeadsetProtocol::ResponseStatus;
using HeadsetProtocol::SurroundSoundConfig;
namespace Command = HeadsetProtocol::Command;

namespace {

// The limit counts UTF-8 bytes, not characters: 31 ASCII letters fit, while eleven three-byte
// characters make 33 bytes and are refused. ProtocolHandler::sendSetBluetoothName tests the same
// bound, so the two numbers must change together.
constexpr int kMaxNameBytes = 31;

// Pads to two digits so that log columns line up: 10 gives "0A", 255 gives "FF". The "0x" stays in
// the callers' templates, where toUpper cannot turn it into "0X".
QString hex2(quint8 value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// "[HID][EQ][<tag>] ..." lines of an equalizer record.
QStringList eqLines(const QString &tag, const EQData &eq)
{
    QStringList lines;
    // The scales differ within one record. The total gain is in tenths of a dB, so raw -35 prints
    // as -3.5; the band gains and Q values further down are in hundredths, so 150 prints as 1.50.
    lines << QStringLiteral("[HID][EQ][%1] index=0x%2 bands=%3 totalGain(raw)=%4 totalGain(dB)=%5")
                 .arg(tag, hex2(eq.index))
                 .arg(eq.bandCount)
                 .arg(eq.totalGain)
                 .arg(eq.totalGain / 10.0, 0, 'f', 1);
    // The shortest of the four lists sets the loop, not bandCount: a record whose lists differ in
    // length is then logged as far as it is complete, without indexing past the end of one of
    // them.
    const qsizetype bands = std::min({eq.frequencies.size(), eq.gains.size(), eq.qValues.size(), eq.filterTypes.size()});
    for (qsizetype i = 0; i < bands; ++i) {
        lines << QStringLiteral("[HID][EQ][%1] #%2 freq=%3Hz gain=%4dB q=%5 type=0x%6")
                     .arg(tag)
                     .arg(i + 1)
                     .arg(eq.frequencies[i])
                     .arg(eq.gains[i] / 100.0, 0, 'f', 2)
                     .arg(eq.qValues[i] / 100.0, 0, 'f', 2)
                     .arg(hex2(eq.filterTypes[i]));
    }
    return lines;
}

// Text made of spaces alone counts as no reason and gives the fallback, so the failure signals fed
// from here carry something readable.
QString reasonOr(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

// Common precondition of the send methods. haveLink() stands first because the last test
// dereferences m_transport; the order of the conditions must stay. While validation runs the gate
// is closed, so these requests cannot mix with the identity exchange.
bool HidProtocolService::requestGateOpen() const
{
    return haveLink() && m_transportConnected && !m_validationInProgress && !m_transport->currentDeviceId().isEmpty();
}

// Several equalizer requests may be outstanding at once, so this one keeps a count where the
// others keep a flag. True means the request was handed to the proxy; the outcome follows as
// eqSendSucceeded or eqSendFailed.
bool HidProtocolService::sendEqSettings(const EQData &eqData)
{
    if (!requestGateOpen() || !eqData.isValid())
        return false;
    const QStringList lines = eqLines(QStringLiteral("Send"), eqData);
    for (const QString &line : lines)
        log(line);
    log(QStringLiteral("[HID][EQ][Send][TLV] %1").arg(QString::fromLatin1(eqData.toTlv().toHex(' ').toUpper())));
    // Counted before the proxy call, so that an outcome reported before that call returns still
    // finds a pending request and is not ignored.
    ++m_eqPendingCount;
    m_proxy->sendEqSettings(eqData);
    log(QStringLiteral("[HID][State] send-eq-settings device=%1 index=0x%2 bands=%3")
            .arg(m_transport->currentDeviceId(), hex2(eqData.index))
            .arg(eqData.bandCount));
    return true;
}

// One surround request at a time: a second call returns false until the first has ended. The
// configuration is kept because a failure hands it back, and so does a success whose answer
// carries no readable values.
bool HidProtocolService::sendSurroundSound(const SurroundSoundConfig &config)
{
    if (!requestGateOpen() || !config.isValid() || m_surroundPending)
        return false;
    m_surroundPending = true;
    m_pendingSurroundConfig = config;
    m_proxy->sendSurroundSound(config);
    log(QStringLiteral("[HID][State] send-surround device=%1 enabled=%2 room=%3")
            .arg(m_transport->currentDeviceId())
            .arg(config.enabled)
            .arg(config.roomSize));
    return true;
}

// Levels 1 to 7 are accepted, 0 and 8 are refused before anything is marked pending. The level is
// remembered because the outcome signals name it and the answer is not read for it.
bool HidProtocolService::sendSetToneVolume(int level)
{
    if (!requestGateOpen() || level < 1 || level > 7 || m_toneVolumePending)
        return false;
    m_toneVolumePending = true;
    m_pendingToneVolume = level;
    m_proxy->sendSetToneVolume(level);
    log(QStringLiteral("[HID][State] send-tone-volume device=%1 level=%2").arg(m_transport->currentDeviceId()).arg(level));
    return true;
}

bool HidProtocolService::sendDeviceName(const QString &name)
{
    if (!requestGateOpen())
        return false;
    // Trimming comes before measuring, and the trimmed text is what is sent, remembered and
    // reported: "  Desk  " counts as 4 bytes, a name of spaces as 0 and is refused.
    const QString trimmed = name.trimmed();
    // A lone surrogate would reach the device as "?": not a name anyone typed.
    const qsizetype bytes = trimmed.toUtf8().size();
    if (bytes == 0 || bytes > kMaxNameBytes || !trimmed.isValidUtf16() || m_deviceNamePending)
        return false;
    m_deviceNamePending = true;
    m_pendingDeviceName = trimmed;
    m_proxy->sendSetBluetoothName(trimmed);
    log(QStringLiteral("[HID][State] send-device-name device=%1 name=\"%2\"").arg(m_transport->currentDeviceId(), trimmed));
    return true;
}

bool HidProtocolService::sendFactoryReset()
{
    if (!requestGateOpen() || m_factoryResetPending)
        return false;
    m_factoryResetPending = true;
    m_proxy->sendFactoryReset();
    log(QStringLiteral("[HID][State] send-factory-reset device=%1").arg(m_transport->currentDeviceId()));
    return true;
}

// Stricter than the common gate: the device must be validated, be a receiver with its headset
// linked, and no exclusive update may be running. A second request is refused while one is
// pending.
bool HidProtocolService::sendMicDenoising(bool enabled)
{
    if (!requestGateOpen() || !m_protocolValidated || !m_headsetLinkUp || m_exclusiveOtaActive
        || m_micDenoisingPending || !isReceiverDeviceId(m_transport->currentDeviceId()))
        return false;
    m_pendingMicDenoisingEnabled = enabled;
    // A suppression left over from an earlier request would swallow the result of this one, so it
    // is cleared before the new request becomes pending.
    m_micDenoisingResultSuppressed = false;
    m_micDenoisingQueryPending = false;
    m_micDenoisingPending = true;
    m_proxy->sendMicDenoising(enabled);
    // The payload is inverted, on is 00 and off is 01, as ProtocolHandler::sendMicDenoising builds
    // it. The text here is written by hand and has to follow any change there.
    log(QStringLiteral("[HID][MicDenoising] send enabled=%1 payload=%2")
            .arg(flag(enabled), enabled ? QStringLiteral("00") : QStringLiteral("01")));
    return true;
}

// Answers are matched by command and pending state; the sequence number is not used. An answer
// without a pending request is dropped. The pending state is cleared before a signal goes out, so
// a slot may start the next request from within it.
void HidProtocolService::onResponseReceived(quint16 cmd, quint8, ResponseStatus status, const QByteArray &payload)
{
    const bool success = status == ResponseStatus::Success;
    switch (cmd) {
    case Command::SetEqData:
        // An answer can come in after failPendingRequests has already ended the request; without
        // this test the count would drop to -1.
        if (m_eqPendingCount == 0)
            return;
        --m_eqPendingCount;
        if (!success) {
            log(QStringLiteral("[HID][State] eq-send-response failure"));
            emit eqSendFailed(QStringLiteral("device rejected eq settings"));
            return;
        }
        log(QStringLiteral("[HID][EQ][Response][TLV] %1").arg(QString::fromLatin1(payload.toHex(' ').toUpper())));
        // The answer is decoded for the log alone. A payload that does not parse still ends in
        // eqSendSucceeded, since the status has already decided the outcome.
        if (HeadsetProtocol::TlvMessage message(payload); message.parse()) {
            if (const auto eq = EQData::fromTlv(message)) {
                for (const QString &line : eqLines(QStringLiteral("Response"), *eq))
                    log(line);
            }
        }
        log(QStringLiteral("[HID][State] eq-send-response success"));
        emit eqSendSucceeded();
        return;
    case Command::FactoryReset:
        // ProtocolHandler announces a rejection twice, as responseReceived and then as
        // commandFailed. The exchange clears the flag on whichever arrives first, so the other one
        // finds nothing pending and no second failure is emitted.
        if (!std::exchange(m_factoryResetPending, false))
            return;
        log(success ? QStringLiteral("[HID][State] factory-reset success") : QStringLiteral("[HID][State] factory-reset failure"));
        if (success)
            emit factoryResetSucceeded();
        else
            emit factoryResetFailed(QStringLiteral("device rejected factory reset"));
        return;
    case Command::SetBluetoothName: {
        if (!std::exchange(m_deviceNamePending, false))
            return;
        // The name moves into a local and the member is emptied, so a slot that sends another name
        // during the signal below does not change the one being reported.
        const QString name = std::exchange(m_pendingDeviceName, {});
        log(QStringLiteral("[HID][State] device-name-set %1 name=\"%2\"")
                .arg(success ? QStringLiteral("success") : QStringLiteral("failure"), name));
        if (success)
            emit deviceNameSetSucceeded(name);
        else
            emit deviceNameSetFailed(name, QStringLiteral("device rejected bluetooth name"));
        return;
    }
    case Command::SetToneVolume: {
        if (!std::exchange(m_toneVolumePending, false))
            return;
        // The member returns to -1, outside the valid range 1 to 7, so an old level cannot pass
        // for a pending one.
        const int level = std::exchange(m_pendingToneVolume, -1);
        log(QStringLiteral("[HID][State] tone-volume-set %1 level=%2")
                .arg(success ? QStringLiteral("success") : QStringLiteral("failure"))
                .arg(level));
        if (success)
            emit toneVolumeSetSucceeded(level);
        else
            emit toneVolumeSetFailed(level, QStringLiteral("device rejected tone volume"));
        return;
    }
    case Command::SetSurroundSound: {
        if (!std::exchange(m_surroundPending, false))
            return;
        const SurroundSoundConfig requested = m_pendingSurroundConfig;
        if (!success) {
            log(QStringLiteral("[HID][State] surround-set failure"));
            emit surroundSoundSetFailed(requested, QStringLiteral("device rejected surround sound"));
            return;
        }
        // What the device reports wins over what was asked for. With an empty or unreadable
        // payload the requested configuration is taken as confirmed, so the success signals carry
        // a full configuration either way.
        SurroundSoundConfig confirmed = requested;
        if (!payload.isEmpty()) {
            if (HeadsetProtocol::TlvMessage message(payload); message.parse()) {
                if (const auto config = SurroundSoundConfig::fromTlv(message))
                    confirmed = *config;
            }
        }
        log(QStringLiteral("[HID][State] surround-set success enabled=%1 room=%2").arg(confirmed.enabled).arg(confirmed.roomSize));
        // Two audiences: the first signal ends the request, the second publishes the new state to
        // those who follow the configuration without having asked for the change.
        emit surroundSoundSetSucceeded(confirmed);
        emit surroundSoundConfigChanged(confirmed);
        return;
    }
    case Command::SetMicDenoising:
        reportMicDenoisingResult(success, success ? QString() : QStringLiteral("device rejected mic denoising or invalid response"));
        return;
    default:
        return;
    }
}

void HidProtocolService::onCommandFailed(quint16 cmd, const QString &error)
{
    resolveFailure(cmd, error, false);
}

void HidProtocolService::onTimeoutError(quint16 cmd, quint8, const QString &info)
{
    resolveFailure(cmd, info, true);
}

// Ends a request that got no usable answer. The timeout flag selects the log wording and the
// default reason; otherwise both kinds of failure take the same path and emit the same signal. A
// command that is not pending is ignored, as for answers.
void HidProtocolService::resolveFailure(quint16 cmd, const QString &text, bool timeout)
{
    switch (cmd) {
    case Command::SetEqData: {
        if (m_eqPendingCount == 0)
            return;
        --m_eqPendingCount;
        const QString reason = reasonOr(text, timeout ? QStringLiteral("eq command timeout") : QStringLiteral("eq command failed"));
        log(timeout ? QStringLiteral("[HID][State] eq-send-timeout info=%1").arg(reason)
                    : QStringLiteral("[HID][State] eq-send-command-failed error=%1").arg(reason));
        emit eqSendFailed(reason);
        return;
    }
    case Command::FactoryReset: {
        if (!std::exchange(m_factoryResetPending, false))
            return;
        const QString reason = reasonOr(text, timeout ? QStringLiteral("factory reset command timeout")
                                                      : QStringLiteral("factory reset command failed"));
        log(timeout ? QStringLiteral("[HID][State] factory-reset timeout info=%1").arg(reason)
                    : QStringLiteral("[HID][State] factory-reset command-failed error=%1").arg(reason));
        emit factoryResetFailed(reason);
        return;
    }
    case Command::SetBluetoothName: {
        if (!std::exchange(m_deviceNamePending, false))
            return;
        const QString name = std::exchange(m_pendingDeviceName, {});
        const QString reason = reasonOr(text, timeout ? QStringLiteral("set bluetooth name timeout")
                                                      : QStringLiteral("set bluetooth name failed"));
        // Name and reason are filled in by one arg call. With chained calls a "%2" typed into the
        // name would be taken for a placeholder and replaced by the reason.
        log(timeout ? QStringLiteral("[HID][State] device-name-set timeout name=\"%1\" info=%2").arg(name, reason)
                    : QStringLiteral("[HID][State] device-name-set command-failed name=\"%1\" error=%2").arg(name, reason));
        emit deviceNameSetFailed(name, reason);
        return;
    }
    case Command::SetToneVolume: {
        if (!std::exchange(m_toneVolumePending, false))
            return;
        const int level = std::exchange(m_pendingToneVolume, -1);
        const QString reason = reasonOr(text, timeout ? QStringLiteral("tone volume command timeout")
                                                      : QStringLiteral("tone volume command failed"));
        log((timeout ? QStringLiteral("[HID][State] tone-volume-set timeout level=%1 info=%2")
                     : QStringLiteral("[HID][State] tone-volume-set command-failed level=%1 error=%2"))
                .arg(level)
                .arg(reason));
        emit toneVolumeSetFailed(level, reason);
        return;
    }
    case Command::SetSurroundSound: {
        if (!std::exchange(m_surroundPending, false))
            return;
        const QString reason = reasonOr(text, timeout ? QStringLiteral("surround sound command timeout")
                                                      : QStringLiteral("surround sound command failed"));
        log(timeout ? QStringLiteral("[HID][State] surround-set timeout info=%1").arg(reason)
                    : QStringLiteral("[HID][State] surround-set command-failed error=%1").arg(reason));
        emit surroundSoundSetFailed(m_pendingSurroundConfig, reason);
        return;
    }
    case Command::SetMicDenoising:
        // The handler's own text, untrimmed; a time-out without one gets the default.
        if (timeout && text.trimmed().isEmpty())
            reportMicDenoisingResult(false, QStringLiteral("mic denoising command timeout"));
        else
            reportMicDenoisingResult(false, text);
        return;
    default:
        return;
    }
}

// Answers, failures and time-outs of mic denoising all end here, so the pending and suppression
// flags are handled in one place. The call that finds the request pending ends it; later ones
// return at once.
void HidProtocolService::reportMicDenoisingResult(bool success, const QString &reason)
{
    if (!m_micDenoisingPending)
        return;
    const bool enabled = m_pendingMicDenoisingEnabled;
    m_micDenoisingPending = false;
    // Suppression covers one result: the request ends without log or signal, and the flag is reset
    // so that the next result is reported again.
    if (m_micDenoisingResultSuppressed) {
        m_micDenoisingResultSuppressed = false;
        return;
    }
    log(QStringLiteral("[HID][MicDenoising] result enabled=%1 success=%2 reason=%3").arg(flag(enabled), flag(success), reason));
    if (success)
        emit micDenoisingSetSucceeded(enabled);
    else
        emit micDenoisingSetFailed(enabled, reason);
}

// Gives waiting callers a failure when no answer is to be expected any more. Each flag is cleared
// before its signal, so an answer that still arrives is ignored. Mic denoising has its own flags,
// which are not touched here.
void HidProtocolService::failPendingRequests(const QString &reason)
{
    if (std::exchange(m_toneVolumePending, false)) {
        const int level = std::exchange(m_pendingToneVolume, -1);
        log(QStringLiteral("[HID][State] tone-volume-set dropped level=%1 reason=%2").arg(level).arg(reason));
        emit toneVolumeSetFailed(level, reason);
    }
    if (std::exchange(m_deviceNamePending, false)) {
        const QString name = std::exchange(m_pendingDeviceName, {});
        log(QStringLiteral("[HID][State] device-name-set dropped name=\"%1\" reason=%2").arg(name, reason));
        emit deviceNameSetFailed(name, reason);
    }
    if (std::exchange(m_factoryResetPending, false)) {
        log(QStringLiteral("[HID][State] factory-reset dropped reason=%1").arg(reason));
        emit factoryResetFailed(reason);
    }
    if (std::exchange(m_surroundPending, false)) {
        log(QStringLiteral("[HID][State] surround-set dropped reason=%1").arg(reason));
        emit surroundSoundSetFailed(m_pendingSurroundConfig, reason);
    }
    // The count is taken and zeroed first: three pending requests give three failures, and a
    // request that a slot sends during the loop is counted afresh and not failed with them.
    for (int n = std::exchange(m_eqPendingCount, 0); n > 0; --n) {
        log(QStringLiteral("[HID][State] eq-send dropped reason=%1").arg(reason));
        emit eqSendFailed(reason);
    }
}
