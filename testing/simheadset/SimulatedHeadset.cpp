/*
 * Plays the device end of the headset protocol: it takes in host reports, answers requests from
 * its own settings and sends notifications. writeReport() gathers the byte stream, extractFrames()
 * cuts it up, handleFrame() joins multi-frame messages, and handleMessage() records them, applies
 * faults and asks answerFor() for the reply. Replies pass through buildMessage() into a list that
 * deliver() gives to the sink. One mutex guards the state: the helpers on this path rely on
 * writeReport() holding it, and it is released before the sink runs, so the sink may call back in.
 */
#include "SimulatedHeadset.h"

#include "protocol/Frame.h"
#include "protocol/ProtocolTypes.h"
#include "SimEqCodec.h"
#include "SimTlv.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>

namespace SimHeadset {

using namespace HeadsetProtocol;

namespace {

// Each list has as many entries as bandCount says, and the values lie within the ranges SimEqCodec
// checks, so the host can send this curve back unchanged.
HeadsetProtocol::EQData defaultEq()
{
    HeadsetProtocol::EQData eq;
    eq.index = 1;
    eq.bandCount = 10;
    eq.frequencies = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    eq.gains = QList<qint16>(10, 0);
    eq.qValues = QList<quint16>(10, 100);
    eq.filterTypes = QList<quint8>(10, 1);
    return eq;
}

QByteArray one(quint8 b) { return QByteArray(1, char(b)); }

// Low byte first: 0x0124 becomes 24 01.
QByteArray u16(quint16 v)
{
    QByteArray out;
    out += char(v & 0xFF);
    out += char(v >> 8);
    return out;
}

// Picks the commands whose answer starts with a status byte. The range test relies on the numeric
// order of the Command values, so one added between FactoryReset and ReceiverUnbind counts as a
// status command too.
bool isStatusCommand(quint16 cmd)
{
    return (cmd >= Command::FactoryReset && cmd <= Command::ReceiverUnbind) || cmd == Command::SetMicDenoising;
}

} // namespace

SimulatedHeadset::SimulatedHeadset(Role role, QObject *parent)
    : QObject(parent)
    , m_role(role)
{
    m_cid = kCompanyIdentifier;
    m_eq = defaultEq();
    m_surround = SurroundSoundConfig{};
    // Replaces the curve and surround values set just above, and fills in the battery if it is
    // still empty.
    factoryReset();
    if (role == Role::DirectHeadset) {
        m_deviceId = "KVH-3654-0001";
        m_headsetFirmware = QStringLiteral("1.2.0");
    } else {
        m_deviceId = "KVR-0124-0001";
        m_headsetFirmware = QStringLiteral("1.2.0");
        m_receiverFirmware = QStringLiteral("2.0.1");
    }
}

quint16 SimulatedHeadset::vendorId() const { return m_role == Role::Receiver ? 0x0124 : 0x3654; }
quint16 SimulatedHeadset::productId() const { return m_role == Role::Receiver ? 0xEF01 : 0x4A55; }
quint16 SimulatedHeadset::usagePage() const { return m_role == Role::Receiver ? 0xFF00 : 0xFF02; }
int SimulatedHeadset::payloadPerFrame() const
{
    return m_role == Role::Receiver ? kReceiverPayloadPerFrame : kMaxPayloadPerFrame;
}
// Host writes carry a leading id byte in both roles, and writeReport() strips it. In the other
// direction toReport() adds one for the receiver only.
quint8 SimulatedHeadset::expectedReportId() const { return m_role == Role::Receiver ? 0x02 : 0x00; }

void SimulatedHeadset::setReportSink(ReportSink sink)
{
    QMutexLocker lock(&m_mutex);
    m_sink = std::move(sink);
}

// Answers and delay are gathered under the lock and delivered after it is released, because
// deliver() takes the mutex itself and then runs the caller's sink. While silent, a report is
// dropped before anything is parsed or counted.
void SimulatedHeadset::writeReport(const QByteArray &report)
{
    QList<QByteArray> out;
    int delayMs = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (m_silent || report.isEmpty())
            return;
        // Device choice: a report with another id is not ours and is ignored,
        // as a device with numbered reports would never see it.
        if (quint8(report[0]) != expectedReportId()) {
            ++m_wrongReportIds;
            return;
        }
        // Kept as one stream, so a frame may span several reports.
        m_rx += report.mid(1);
        extractFrames(out, delayMs);
    }
    deliver(out, delayMs);
}

void SimulatedHeadset::extractFrames(QList<QByteArray> &out, int &delayMs)
{
    // A size of 0 ends the loop; whatever is left in m_rx waits for the next report.
    while (const qsizetype size = nextFrameInStream(m_rx)) {
        const QByteArray frame = m_rx.left(size);
        m_rx.remove(0, size);
        handleFrame(frame, out, delayMs);
    }
}

// A single-frame message goes straight on. The frames of a longer one are collected in
// m_reassembly until every slot is filled, so they may arrive in any order.
void SimulatedHeadset::handleFrame(const QByteArray &frame, QList<QByteArray> &out, int &delayMs)
{
    const ParsedFrame p = parseFrame(frame, false, {}, {});
    if (!p.valid) {
        ++m_badFrames;
        return;
    }
    if (p.totalFrames <= 1) {
        handleMessage(p.cmd, p.type, p.seq, p.payload, out, delayMs);
        return;
    }
    // Frames belong together when type, command and sequence number agree. Type 0x01, command
    // 0x0123 and sequence 0x05 give the key 0x01012305.
    const quint32 key = (quint32(p.type) << 24) | (quint32(p.cmd) << 8) | p.seq;
    QList<QByteArray> &parts = m_reassembly[key];
    // Whichever frame arrives first sets the number of slots. Later frames are checked against
    // that number, not against their own total.
    if (parts.isEmpty())
        parts.resize(p.totalFrames);
    if (p.frameIndex >= parts.size()) {
        ++m_badFrames;
        return;
    }
    parts[p.frameIndex] = p.payload;
    // An empty slot marks a part that is still to come.
    if (std::any_of(parts.cbegin(), parts.cend(), [](const QByteArray &s) { return s.isEmpty(); }))
        return;
    QByteArray joined;
    for (const QByteArray &s : parts)
        joined += s;
    // Removed so that a later message can use the same sequence number. The parts are joined
    // first, because parts refers into the entry that goes away here.
    m_reassembly.remove(key);
    handleMessage(p.cmd, p.type, p.seq, joined, out, delayMs);
}

void SimulatedHeadset::handleMessage(quint16 cmd, quint8 type, quint8 seq, const QByteArray &payload,
                                     QList<QByteArray> &out, int &delayMs)
{
    // Recorded before any fault or type check, so the record also shows heartbeats and requests
    // that get no answer.
    m_received.append({cmd, seq, type, payload});
    if (cmd == Command::Heartbeat) {
        // The host never awaits an answer to a heartbeat.
        ++m_heartbeats;
        return;
    }
    // Device choice: only host requests are answered; anything else the host
    // sends is recorded and ignored.
    if (type != quint8(CommandType::Request))
        return;

    // Taken only for requests, so heartbeats and other message types do not use up a fault. Drop
    // returns before answerFor() and leaves the settings alone; ApplyDrop below returns after it,
    // so the setting changes although the host hears nothing.
    const std::optional<Fault> fault = takeFault(cmd);
    if (fault && fault->kind == FaultKind::Drop)
        return;
    const bool failStatus = fault && fault->kind == FaultKind::FailStatus;
    const std::optional<QByteArray> answer = answerFor(cmd, payload, failStatus);
    if (!answer || (fault && fault->kind == FaultKind::ApplyDrop))
        return;
    // The response repeats the request's sequence number.
    buildMessage(cmd, quint8(CommandType::Response), seq, *answer, fault && fault->kind == FaultKind::CorruptCrc,
                 out);
    // The delay is shared by all answers that one report sets off: with 50 and 200 ms, all of them
    // wait 200 ms.
    if (fault && fault->kind == FaultKind::Delay)
        delayMs = qMax(delayMs, fault->delayMs);
}

// Applies the command to the settings and returns the response payload. nullopt means no answer at
// all, whereas an empty array is sent as an answer without payload.
std::optional<QByteArray> SimulatedHeadset::answerFor(quint16 cmd, const QByteArray &payload, bool failStatus)
{
    // Returns before the switch, so a forced failure changes no setting. Commands without a status
    // byte can only fail with an empty payload.
    if (failStatus)
        return isStatusCommand(cmd) ? one(0x01) : QByteArray();

    const QByteArray ok = one(0x00);
    const QByteArray refused = one(0x01);
    switch (cmd) {
    case Command::GetDeviceId:
        return m_deviceId;
    case Command::GetBrandInfo:
        return u16(m_cid) + u16(m_bid) + u16(m_pid);
    case Command::GetBasicInfo:
        // Device choice: a request without its type byte gets an empty list.
        return payload.isEmpty() ? QByteArray() : basicInfoAnswer(quint8(payload[0]));
    case Command::SetEqData: {
        if (headsetReachable()) {
            if (const auto eq = SimEqCodec::decode(payload))
                m_eq = *eq;
        }
        // Device choice: the answer always carries the curve now in force, so
        // a refused curve shows as the old one.
        return eqTlv();
    }
    case Command::FactoryReset:
        if (!headsetReachable())
            return refused;
        factoryReset();
        return ok;
    case Command::SetBluetoothName:
        // The limit counts UTF-8 bytes, not characters: 16 two-byte letters make 32 bytes and are
        // refused.
        if (!headsetReachable() || payload.isEmpty() || payload.size() > 31)
            return refused;
        m_name = QString::fromUtf8(payload);
        return ok;
    case Command::SetToneVolume:
        if (!headsetReachable() || payload.size() != 1 || quint8(payload[0]) < 1 || quint8(payload[0]) > 7)
            return refused;
        m_toneVolume = quint8(payload[0]);
        return ok;
    case Command::Unnamed24:
        // Device choice: the unnamed command is accepted and changes nothing.
        return ok;
    case Command::SetSurroundSound: {
        // nullopt for a malformed list. The check below must stay ahead of the uses of *items.
        const auto items = SimTlv::split(payload);
        if (!headsetReachable() || !items)
            return refused;
        // Device choice: only on/off (0x01: 00 on, 01 off) and the room size
        // (0x04: 0..2) are taken; a value out of range leaves that setting.
        const auto enable = SimTlv::find(*items, 0x01);
        if (enable && enable->size() == 1 && quint8((*enable)[0]) <= 1)
            m_surround.enabled = quint8((*enable)[0]) == 0x00;
        const auto room = SimTlv::find(*items, 0x04);
        if (room && room->size() == 1 && quint8((*room)[0]) <= 2)
            m_surround.roomSize = quint8((*room)[0]);
        // Device choice: the status is followed by the whole surround list in
        // force, so the host can confirm what the device took.
        return ok + surroundTlv();
    }
    case Command::ReceiverUnbind:
        // Device choice: only the receiver can unbind; its headset then counts
        // as unlinked (no notification is sent for it).
        if (m_role != Role::Receiver)
            return refused;
        m_linked = false;
        return ok;
    case Command::SetMicDenoising:
        if (payload.size() != 1 || quint8(payload[0]) > 1)
            return refused;
        // As with the surround switch, 00 means on and 01 means off.
        m_micDenoising = quint8(payload[0]) == 0x00;
        return ok;
    default:
        // Device choice: unknown commands are not answered.
        return std::nullopt;
    }
}

bool SimulatedHeadset::headsetReachable() const
{
    // Device choice: while the receiver's headset is unlinked, headset
    // settings are refused and headset information is not reported.
    return m_role == Role::DirectHeadset || m_linked;
}

// The answer is a single item whose type repeats infoType; compound information nests a list
// inside it. A volume lock of 0, for example, is answered as 07 01 00.
QByteArray SimulatedHeadset::basicInfoAnswer(quint8 infoType) const
{
    QByteArray out;
    const auto put = [&out, infoType](const QByteArray &value) { SimTlv::put(out, infoType, value); };
    // The items that come from the headset itself. Link state (0x09) is not among them, so the
    // host can still ask for it while the headset is unlinked, and 0x04 is not either, because a
    // receiver reports its own firmware there.
    const bool headsetItem = infoType == 0x01 || infoType == 0x02 || infoType == 0x03 || infoType == 0x05
                             || infoType == 0x06 || infoType == 0x07 || infoType == 0x08;
    if (headsetItem && !headsetReachable())
        return out;
    switch (infoType) {
    case 0x01:
        put(m_battery);
        break;
    case 0x02:
        put(m_name.toUtf8());
        break;
    case 0x03:
        put(eqTlv());
        break;
    case 0x04: {
        QByteArray fw;
        if (m_role == Role::Receiver) {
            // Per-part layout: the receiver's own firmware.
            SimTlv::put(fw, 0x00, one(m_receiverOta ? 1 : 0));
            SimTlv::put(fw, 0x01, m_receiverFirmware.toUtf8());
        } else {
            // Combined layout.
            SimTlv::put(fw, 0x00, one(m_headsetOta ? 1 : 0));
            SimTlv::put(fw, 0x01, one(m_headsetOta ? 1 : 0));
            SimTlv::put(fw, 0x03, m_headsetFirmware.toUtf8());
        }
        put(fw);
        break;
    }
    case 0x05: {
        QByteArray fw;
        SimTlv::put(fw, 0x00, one(m_headsetOta ? 1 : 0));
        SimTlv::put(fw, 0x01, m_headsetFirmware.toUtf8());
        put(fw);
        break;
    }
    case 0x06:
        put(one(m_toneVolume));
        break;
    case 0x07:
        put(one(m_volumeLock));
        break;
    case 0x08:
        put(surroundTlv());
        break;
    case 0x09:
        // Device choice: a directly connected headset is always "linked".
        put(one(m_linked || m_role == Role::DirectHeadset ? 0x00 : 0x01));
        break;
    case 0x0B:
        put(m_deviceId);
        break;
    case 0x17:
        put(one(m_micDenoising ? 0x00 : 0x01));
        break;
    case 0xFF: {
        QByteArray id;
        SimTlv::put(id, 0x01, u16(m_cid));
        SimTlv::put(id, 0x02, u16(m_bid));
        SimTlv::put(id, 0x03, u16(m_pid));
        put(id);
        break;
    }
    default:
        // Device choice: an unknown information type gets an empty list.
        break;
    }
    return out;
}

// Takes no lock: it runs from the constructor, and from answerFor() while writeReport() holds the
// mutex.
void SimulatedHeadset::factoryReset()
{
    // Device choice: a factory reset restores name, curve, surround, tone and
    // noise reduction; battery, firmware and link are not settings.
    if (m_battery.isEmpty())
        m_battery = one(80);
    m_name = QStringLiteral("TESSAL PRO");
    m_eq = defaultEq();
    m_surround = SurroundSoundConfig{1, 0, 0, 1};
    m_toneVolume = 4;
    m_volumeLock = 0;
    m_micDenoising = true;
}

QByteArray SimulatedHeadset::eqTlv() const { return SimEqCodec::encode(m_eq); }

// Writes all four settings whatever has changed. The first is inverted: surround on is sent as 01
// 01 00.
QByteArray SimulatedHeadset::surroundTlv() const
{
    QByteArray out;
    SimTlv::put(out, 0x01, one(m_surround.enabled ? 0x00 : 0x01));
    SimTlv::put(out, 0x02, one(m_surround.mode));
    SimTlv::put(out, 0x03, one(m_surround.position));
    SimTlv::put(out, 0x04, one(m_surround.roomSize));
    return out;
}

QByteArray SimulatedHeadset::nameFirmwareTlv() const
{
    QByteArray out;
    SimTlv::put(out, 0x02, m_name.toUtf8());
    SimTlv::put(out, 0x00, one(m_headsetOta ? 1 : 0));
    SimTlv::put(out, 0x01, m_headsetFirmware.toUtf8());
    return out;
}

// Splits a message into frames and appends them to out as finished reports, so a later change of
// settings does not alter them. The caller holds the mutex.
void SimulatedHeadset::buildMessage(quint16 cmd, quint8 type, quint8 seq, const QByteArray &payload, bool corruptCrc,
                                    QList<QByteArray> &out)
{
    // 0 means no override, and the role's own size applies.
    const int perFrame = m_framePayload > 0 ? m_framePayload : payloadPerFrame();
    QList<QByteArray> frames = splitIntoFrames(cmd, type, seq, payload, false, {}, {}, perFrame);
    // XOR with a non-zero value is sure to change the byte, for example 0x10 to 0x4A. Only the
    // first frame is altered.
    if (corruptCrc && !frames.isEmpty())
        frames.first().back() = char(frames.first().back() ^ 0x5A);
    // The size check also lets the loop end: a single frame has only one order, so it would never
    // differ from the original.
    if (m_shuffle && frames.size() > 1) {
        // A shuffle that leaves the order as it was proves nothing.
        const QList<QByteArray> original = frames;
        do
            std::shuffle(frames.begin(), frames.end(), m_rng);
        while (frames == original);
    }
    // Garbage travels in a report of its own ahead of each frame, the first included, and counts
    // in m_reportsSent.
    for (const QByteArray &frame : frames) {
        if (!m_garbage.isEmpty())
            out.append(toReport(m_garbage));
        out.append(toReport(frame));
    }
}

// Fills the report up with zeros to kReportSize. The receiver's id byte counts towards that size.
QByteArray SimulatedHeadset::toReport(const QByteArray &frame) const
{
    QByteArray report;
    if (m_role == Role::Receiver)
        report += char(0x02);
    report += frame;
    if (report.size() < kReportSize)
        report.append(kReportSize - report.size(), '\0');
    return report;
}

// The earliest added fault that matches wins, and kAnyCommand matches every command. With a count
// of 2 it serves two requests and is removed on the second.
std::optional<SimulatedHeadset::Fault> SimulatedHeadset::takeFault(quint16 cmd)
{
    for (int i = 0; i < m_faults.size(); ++i) {
        Fault &f = m_faults[i];
        if (f.cmd != kAnyCommand && f.cmd != cmd)
            continue;
        // Copied first, because removeAt() would leave f dangling.
        const Fault taken = f;
        if (--f.count <= 0)
            m_faults.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

// Runs the sink on the calling thread, or on this object's thread when there is a delay, so the
// sink must cope with both.
void SimulatedHeadset::deliver(const QList<QByteArray> &reports, int delayMs)
{
    if (reports.isEmpty())
        return;
    if (delayMs > 0) {
        // The caller may be on another thread, and a timer has to start on a thread with an event
        // loop. The queued call moves to this object's thread first; the timer then calls
        // deliver() again with no delay. Having this as context drops the pending call if the
        // object is destroyed.
        QMetaObject::invokeMethod(
            this, [this, reports, delayMs] { QTimer::singleShot(delayMs, this, [this, reports] { deliver(reports, 0); }); },
            Qt::QueuedConnection);
        return;
    }
    // Copied under the lock and called without it. Reports are counted even when no sink is set.
    ReportSink sink;
    {
        QMutexLocker lock(&m_mutex);
        sink = m_sink;
        m_reportsSent += int(reports.size());
    }
    if (!sink)
        return;
    for (const QByteArray &r : reports)
        sink(r);
}

// Sends a message that no request asked for. Neither queued faults nor setSilent() affect it.
void SimulatedHeadset::notifyWith(const QByteArray &payload)
{
    QList<QByteArray> out;
    {
        QMutexLocker lock(&m_mutex);
        buildMessage(Command::DeviceNotify, quint8(CommandType::Notify), m_notifySeq, payload, false, out);
        // Notifications have their own sequence, 0 to 15; after 15 comes 0.
        m_notifySeq = (m_notifySeq + 1) & 0x0F;
    }
    deliver(out, 0);
}

void SimulatedHeadset::sendNotification(const QByteArray &tlvPayload) { notifyWith(tlvPayload); }

// The payload is built in its own scope because notifyWith() locks the mutex again. The other
// notify methods follow the same pattern.
void SimulatedHeadset::notifyBattery()
{
    QByteArray p;
    {
        QMutexLocker lock(&m_mutex);
        SimTlv::put(p, 0x01, m_battery);
    }
    notifyWith(p);
}

// Notifications number their items differently from basicInfoAnswer(): the curve is 0x02 here and
// 0x03 there, surround 0x07 here and 0x08 there.
void SimulatedHeadset::notifyEq()
{
    QByteArray p;
    {
        QMutexLocker lock(&m_mutex);
        SimTlv::put(p, 0x02, eqTlv());
    }
    notifyWith(p);
}

void SimulatedHeadset::notifySurround()
{
    QByteArray p;
    {
        QMutexLocker lock(&m_mutex);
        SimTlv::put(p, 0x07, surroundTlv());
    }
    notifyWith(p);
}

void SimulatedHeadset::notifyNameAndFirmware()
{
    QByteArray p;
    {
        QMutexLocker lock(&m_mutex);
        SimTlv::put(p, 0x03, nameFirmwareTlv());
    }
    notifyWith(p);
}

// 00 means linked, 01 unlinked, as in the answer to information type 0x09.
void SimulatedHeadset::notifyLink()
{
    QByteArray p;
    {
        QMutexLocker lock(&m_mutex);
        SimTlv::put(p, 0x04, one(m_linked ? 0x00 : 0x01));
    }
    notifyWith(p);
}

void SimulatedHeadset::setBattery(const QByteArray &levels)
{
    QMutexLocker lock(&m_mutex);
    // At most three bytes are kept. An empty array makes the next factory reset put back the
    // default of 80.
    m_battery = levels.left(3);
}

// Like the setters after it, this skips the checks that answerFor() applies to host requests and
// sends nothing. Call the matching notify method to tell the host.
void SimulatedHeadset::setName(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    m_name = name;
}

void SimulatedHeadset::setEq(const HeadsetProtocol::EQData &eq)
{
    QMutexLocker lock(&m_mutex);
    m_eq = eq;
}

void SimulatedHeadset::setSurround(const HeadsetProtocol::SurroundSoundConfig &config)
{
    QMutexLocker lock(&m_mutex);
    m_surround = config;
}

void SimulatedHeadset::setToneVolume(quint8 level)
{
    QMutexLocker lock(&m_mutex);
    m_toneVolume = level;
}

void SimulatedHeadset::setVolumeLock(quint8 percent)
{
    QMutexLocker lock(&m_mutex);
    m_volumeLock = percent;
}

void SimulatedHeadset::setMicDenoising(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_micDenoising = on;
}

void SimulatedHeadset::setDeviceId(const QByteArray &id)
{
    QMutexLocker lock(&m_mutex);
    m_deviceId = id;
}

void SimulatedHeadset::setFramePayloadSize(int bytes)
{
    QMutexLocker lock(&m_mutex);
    // A size outside 1 to kMaxPayloadPerFrame becomes 0, which makes buildMessage() use the role's
    // size.
    m_framePayload = (bytes >= 1 && bytes <= kMaxPayloadPerFrame) ? bytes : 0;
}

void SimulatedHeadset::setGarbageBetweenFrames(const QByteArray &garbage)
{
    QMutexLocker lock(&m_mutex);
    m_garbage = garbage;
}

// Affects incoming reports only; notifications are still sent. A partial frame already in m_rx is
// kept.
void SimulatedHeadset::setSilent(bool silent)
{
    QMutexLocker lock(&m_mutex);
    m_silent = silent;
}

void SimulatedHeadset::setFirmware(const QString &headsetVersion, const QString &receiverVersion, bool headsetOta,
                                   bool receiverOta)
{
    QMutexLocker lock(&m_mutex);
    m_headsetFirmware = headsetVersion;
    m_receiverFirmware = receiverVersion;
    m_headsetOta = headsetOta;
    m_receiverOta = receiverOta;
}

void SimulatedHeadset::setIdentity(quint16 cid, quint16 bid, quint16 pid)
{
    QMutexLocker lock(&m_mutex);
    m_cid = cid;
    m_bid = bid;
    m_pid = pid;
}

// The model is the third identity value, so this leaves the other two from setIdentity() as they
// are.
void SimulatedHeadset::setModel(quint16 model)
{
    QMutexLocker lock(&m_mutex);
    m_pid = model;
}

quint16 SimulatedHeadset::model() const
{
    QMutexLocker lock(&m_mutex);
    return m_pid;
}

// The lock ends before notifyLink(), which takes it again.
void SimulatedHeadset::setLinked(bool linked, bool notify)
{
    {
        QMutexLocker lock(&m_mutex);
        m_linked = linked;
    }
    if (notify)
        notifyLink();
}

void SimulatedHeadset::setShuffleFrames(bool shuffle, quint32 seed)
{
    QMutexLocker lock(&m_mutex);
    m_shuffle = shuffle;
    // Seeding restarts the generator, so the same seed and the same traffic give the same frame
    // orders.
    m_rng.seed(seed);
}

// Faults queue up in the order added. A count below 1 is raised to 1, and delayMs matters only for
// FaultKind::Delay.
void SimulatedHeadset::addAnswerFault(FaultKind kind, quint16 cmd, int count, int delayMs)
{
    QMutexLocker lock(&m_mutex);
    m_faults.append({kind, cmd, qMax(1, count), delayMs});
}

QString SimulatedHeadset::name() const
{
    QMutexLocker lock(&m_mutex);
    return m_name;
}
HeadsetProtocol::EQData SimulatedHeadset::eq() const
{
    QMutexLocker lock(&m_mutex);
    return m_eq;
}
HeadsetProtocol::SurroundSoundConfig SimulatedHeadset::surround() const
{
    QMutexLocker lock(&m_mutex);
    return m_surround;
}
quint8 SimulatedHeadset::toneVolume() const
{
    QMutexLocker lock(&m_mutex);
    return m_toneVolume;
}
bool SimulatedHeadset::micDenoising() const
{
    QMutexLocker lock(&m_mutex);
    return m_micDenoising;
}
bool SimulatedHeadset::linked() const
{
    QMutexLocker lock(&m_mutex);
    return m_linked;
}

// Whole messages in order of arrival, heartbeats included. The list is a copy, so it does not
// change as more arrive.
QList<SimulatedHeadset::ReceivedMessage> SimulatedHeadset::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

// Leaves heartbeats out, so that the result does not depend on how many were sent meanwhile.
QList<quint16> SimulatedHeadset::receivedCommands() const
{
    QMutexLocker lock(&m_mutex);
    QList<quint16> cmds;
    for (const ReceivedMessage &m : m_received) {
        if (m.cmd != Command::Heartbeat)
            cmds.append(m.cmd);
    }
    return cmds;
}

int SimulatedHeadset::heartbeatCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_heartbeats;
}
int SimulatedHeadset::badFrameCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_badFrames;
}
int SimulatedHeadset::wrongReportIdCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_wrongReportIds;
}
int SimulatedHeadset::reportsSent() const
{
    QMutexLocker lock(&m_mutex);
    return m_reportsSent;
}

// Resets the record and counters only. Settings, queued faults and half-received messages stay.
void SimulatedHeadset::clearRecord()
{
    QMutexLocker lock(&m_mutex);
    m_received.clear();
    m_heartbeats = 0;
    m_badFrames = 0;
    m_wrongReportIds = 0;
    m_reportsSent = 0;
}

} // namespace SimHeadset
