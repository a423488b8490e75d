/*
 * Sends commands as numbered frames and matches the device's answers to them. sendRequest sends at
 * once or queues; an answer or the cleanup timer makes room and starts the next queued request.
 * Received bytes collect in one buffer, are cut into frames one event at a time, checked, joined
 * if split, and dispatched by type. The object belongs to one thread, and signals are emitted with
 * m_mutex released, so a slot may call back in. Time-outs need start() to have been called.
 */
#include "protocol/ProtocolHandler.h"

#include "protocol/HeartbeatController.h"
#include "protocol/ProtocolMetaTypes.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

namespace HeadsetProtocol {

namespace {

QString hex(quint32 value) { return QString::number(value, 16); }

QString threadText(const QThread *thread)
{
    return QStringLiteral("0x%1").arg(quintptr(thread), 0, 16);
}

} // namespace

ProtocolHandler::ProtocolHandler(QObject *parent)
    : ProtocolHandler(ProtocolTimings{}, Platform::MonotonicClock::system(), parent)
{
}

ProtocolHandler::ProtocolHandler(const ProtocolTimings &timings, const Platform::MonotonicClock &clock,
                                 QObject *parent)
    : QObject(parent)
    , m_timings(timings)
    , m_clock(clock)
{
    registerMetaTypes();
    // This table decides what the host may send: sendRequest refuses a command that is missing
    // here or marked DeviceToHost, which in this list is DeviceNotify. Incoming frames are not
    // checked against it.
    registerCommand(Command::GetDeviceId, CommandDirection::Bidirectional);
    registerCommand(Command::GetBrandInfo, CommandDirection::Bidirectional);
    registerCommand(Command::GetBasicInfo, CommandDirection::Bidirectional);
    registerCommand(Command::DeviceNotify, CommandDirection::DeviceToHost);
    registerCommand(Command::SetEqData, CommandDirection::Bidirectional);
    registerCommand(Command::FactoryReset, CommandDirection::Bidirectional);
    registerCommand(Command::SetBluetoothName, CommandDirection::Bidirectional);
    registerCommand(Command::SetToneVolume, CommandDirection::Bidirectional);
    registerCommand(Command::Unnamed24, CommandDirection::Bidirectional);
    registerCommand(Command::SetSurroundSound, CommandDirection::Bidirectional);
    registerCommand(Command::SetMicDenoising, CommandDirection::Bidirectional);
    registerCommand(Command::ReceiverUnbind, CommandDirection::Bidirectional);
    registerCommand(Command::Heartbeat, CommandDirection::HostToDevice);

    m_heartbeat = new HeartbeatController(this);
    connect(m_heartbeat, &HeartbeatController::heartbeatDue, this, &ProtocolHandler::onHeartbeatTimer,
            Qt::UniqueConnection);
    log(QStringLiteral("ProtocolHandler initialized"), LogDebug);
}

ProtocolHandler::~ProtocolHandler()
{
    {
        // Outstanding requests are dropped here without commandFailed. Whoever still waits for
        // outcomes has to call resetTransportState before the object goes away.
        QMutexLocker lock(&m_mutex);
        m_inFlight.clear();
        m_reassembly.clear();
        m_queue.clear();
    }
    log(QStringLiteral("ProtocolHandler destroyed"), LogDebug);
}

// Registering a command again replaces its direction, because insert overwrites the existing
// entry.
void ProtocolHandler::registerCommand(quint16 cmd, CommandDirection direction)
{
    {
        QMutexLocker lock(&m_mutex);
        m_registry.insert(cmd, direction);
    }
    log(QStringLiteral("Command registered: 0x%1, direction=%2").arg(hex(cmd)).arg(int(direction)), LogInfo);
}

// --- infrastructure -------------------------------------------------------

bool ProtocolHandler::ensureOwnerThread(const char *operation, quint16 cmd)
{
    // Timers, heartbeat and settings are used without a lock, so the calls that touch them are
    // tied to the thread the object lives in. A call from elsewhere is turned away with signals
    // instead of being passed on.
    if (QThread::currentThread() == thread())
        return true;
    const QString text = QStringLiteral("Thread contract violation in %1. CurrentThread=%2, OwnerThread=%3%4")
                             .arg(QLatin1String(operation), threadText(QThread::currentThread()),
                                  threadText(thread()),
                                  cmd ? QStringLiteral(", Cmd:0x%1").arg(hex(cmd)) : QString());
    log(text, LogError);
    // These signals are emitted on the calling thread, so a directly connected slot runs there
    // too. A cmd of 0 means the operation concerned no particular command.
    emit errorOccurred(text);
    emit requestRejected(cmd, text);
    return false;
}

// The signal's meta method is looked up once, but the connection is tested on each call, so a
// listener attached later starts to receive lines without a restart.
bool ProtocolHandler::logging() const
{
    static const QMetaMethod logSignal = QMetaMethod::fromSignal(&ProtocolHandler::logMessage);
    return isSignalConnected(logSignal);
}

void ProtocolHandler::log(const QString &text, int level)
{
    // Nobody listening (benchmarks, some tests): nothing to build.
    if (!logging())
        return;
    QLatin1StringView tag("[DEBUG]");
    switch (level) {
    case LogInfo: tag = QLatin1StringView("[INFO]"); break;
    case LogWarn: tag = QLatin1StringView("[WARN]"); break;
    case LogError: tag = QLatin1StringView("[ERROR]"); break;
    default: break;
    }
    const qint64 wallMs = QDateTime::currentMSecsSinceEpoch();
    // Turning a date into text is the costly part, so lines written within the same millisecond
    // share one stamp.
    if (wallMs != m_stampMs) {
        m_stampMs = wallMs;
        m_stamp = QDateTime::fromMSecsSinceEpoch(wallMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    // One allocation per line: lines are built for every frame.
    QString line;
    // The 2 stands for the two spaces. The stamp has 23 characters, so a "[WARN]" line needs 31
    // plus its text, and the appends below do not have to grow the string.
    line.reserve(m_stamp.size() + tag.size() + text.size() + 2);
    line.append(m_stamp).append(QLatin1Char(' ')).append(tag).append(QLatin1Char(' ')).append(text);
    emit logMessage(line, level);
}

void ProtocolHandler::reportError(const QString &text)
{
    log(text, LogError);
    emit errorOccurred(text);
}

LogFunction ProtocolHandler::logFunction()
{
    // An empty function tells the codec and the scheduler not to format.
    if (!logging())
        return {};
    // The function captures this object, so it may be used during the call it is passed to but
    // must not be kept beyond the handler's life.
    return [this](const QString &text, int level) { log(text, level); };
}

// The four size getters take the mutex and return a snapshot. While cleanupTimeouts has the tables
// swapped out, the in-flight and queued counts can read 0 although requests exist.
int ProtocolHandler::inFlightCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_inFlight.size());
}

int ProtocolHandler::queuedCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_queue.size());
}

qsizetype ProtocolHandler::receiveBufferSize() const
{
    QMutexLocker lock(&m_mutex);
    return m_receiveBuffer.size();
}

int ProtocolHandler::reassemblyCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_reassembly.size());
}

// --- lifecycle and settings -------------------------------------------------

void ProtocolHandler::start()
{
    // Calling it again is harmless: the timer is created once and started only when idle. Call it
    // on the owner thread, since the QTimer becomes a child of this object and a QTimer can be
    // started only from its own thread.
    if (!m_cleanupTimer) {
        m_cleanupTimer = new QTimer(this);
        m_cleanupTimer->setInterval(m_timings.cleanupIntervalMs);
        m_cleanupTimer->setSingleShot(false);
        connect(m_cleanupTimer, &QTimer::timeout, this, &ProtocolHandler::onCleanupTimeout);
    }
    if (!m_cleanupTimer->isActive()) {
        m_cleanupTimer->start();
        log(QStringLiteral("ProtocolHandler timers started"), LogInfo);
    }
}

void ProtocolHandler::resetTransportState()
{
    if (!ensureOwnerThread("resetTransportState"))
        return;
    // The heartbeat stops before the tables are emptied, so no tick adds a request to the state
    // being reset. It stays off until someone enables it again.
    m_heartbeat->setEnabled(false);
    abortOutstanding(QStringLiteral("transport reset"));
}

// Clears every table and ends each accepted request with commandFailed, so
// that no caller waits for an answer that can no longer come.
void ProtocolHandler::abortOutstanding(const QString &reason)
{
    QList<PendingRequest> inFlight;
    RequestScheduler::Queue queued;
    {
        // Both tables are copied and emptied in one locked step, before the first signal. A slot
        // that reacts to commandFailed with a new request puts it into the emptied tables, and the
        // loops below do not abort it.
        QMutexLocker lock(&m_mutex);
        inFlight = m_inFlight.values();
        queued = m_queue;
        m_inFlight.clear();
        m_reassembly.clear();
        m_queue.clear();
        m_receiveBuffer.clear();
    }
    // The order of the table says nothing about age, so sorting by send time makes the failures
    // come out oldest first. The queue needs no sorting, it is a list in order of arrival.
    std::sort(inFlight.begin(), inFlight.end(),
              [](const PendingRequest &a, const PendingRequest &b) { return a.sentAtMs < b.sentAtMs; });
    for (const PendingRequest &p : inFlight) {
        const QString text = QStringLiteral("Request aborted by %1. Cmd:0x%2, Seq:%3").arg(reason, hex(p.cmd)).arg(p.seq);
        log(text, LogWarn);
        emit commandFailed(p.cmd, text);
        emit requestRejected(p.cmd, text);
    }
    // Queued requests are reported after the sent ones and with a text of their own, so that a log
    // reader can tell that the device never saw them.
    for (const RequestScheduler::QueuedRequest &q : queued) {
        const QString text = QStringLiteral("Queued request aborted by %1 (not sent). Cmd:0x%2").arg(reason, hex(q.cmd));
        log(text, LogWarn);
        emit commandFailed(q.cmd, text);
        emit requestRejected(q.cmd, text);
    }
}

// Being enabled and having an open gate are separate conditions. Enabling while the headset link
// is down is logged as suppressed, and onHeartbeatTimer sends nothing until the gate opens.
void ProtocolHandler::setHeartbeatEnabled(bool enabled)
{
    if (!ensureOwnerThread("setHeartbeatEnabled"))
        return;
    m_heartbeat->setEnabled(enabled);
    if (!enabled)
        log(QStringLiteral("Heartbeat (0x27) disabled"), LogInfo);
    else if (m_heartbeat->gateOpen())
        log(QStringLiteral("Heartbeat (0x27) enabled, interval %1 ms").arg(m_heartbeat->intervalMs()), LogInfo);
    else
        log(QStringLiteral("Heartbeat (0x27) suppressed: dongle/headset link is disconnected"), LogInfo);
}

void ProtocolHandler::setHeartbeatIntervalMs(int ms)
{
    if (!ensureOwnerThread("setHeartbeatIntervalMs"))
        return;
    m_heartbeat->setIntervalMs(ms);
}

void ProtocolHandler::setMaxSendPayloadSize(qsizetype size)
{
    if (!ensureOwnerThread("setMaxSendPayloadSize"))
        return;
    // A size outside 1 to kMaxPayloadPerFrame is ignored without a message and the previous value
    // stays. Frames already sent are not affected, but a later resend is split with the new size.
    if (size >= 1 && size <= kMaxPayloadPerFrame)
        m_maxSendPayloadSize = size;
}

void ProtocolHandler::setStripReportId(bool strip)
{
    if (!ensureOwnerThread("setStripReportId"))
        return;
    m_stripReportId = strip;
}

void ProtocolHandler::onHeartbeatTimer()
{
    // The gate is tested again when the tick arrives, so a tick that fires after the link went
    // down sends nothing.
    if (m_heartbeat->gateOpen())
        sendRequest(Command::Heartbeat, CommandType::Request, {});
}

void ProtocolHandler::applyDongleHeadsetLinkState(quint8 status, const QString &source)
{
    // Both the GetBasicInfo answer and the device's own notification report the link here. Only a
    // change to up or down is logged, so other results leave no line.
    const quint8 transition = m_heartbeat->setLinkState(status);
    if (transition == HeartbeatController::BecameUp) {
        log(m_heartbeat->isEnabled()
                ? QStringLiteral("Dongle/headset link connected (%1), heartbeat resumed").arg(source)
                : QStringLiteral("Dongle/headset link connected (%1)").arg(source),
            LogInfo);
    } else if (transition == HeartbeatController::BecameDown) {
        log(QStringLiteral("Dongle/headset link disconnected (%1), heartbeat paused").arg(source), LogInfo);
    }
}

// --- send path ------------------------------------------------------------

quint8 ProtocolHandler::sendRequest(quint16 cmd, CommandType type, const QByteArray &payload)
{
    // The result is the sequence number when the request went out, kQueued when it waits, and
    // kRefused otherwise. Each refusal emits requestRejected; commandFailed joins it once the
    // command has passed the registry.
    if (!ensureOwnerThread("sendRequest", cmd))
        return kRefused;

    // The reason is only noted under the lock and reported after it, because a slot of these
    // signals may call a method that takes the same mutex.
    QString refusal;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_registry.constFind(cmd);
        if (it == m_registry.cend())
            refusal = QStringLiteral("Command not registered: 0x%1").arg(hex(cmd));
        else if (*it == CommandDirection::DeviceToHost)
            refusal = QStringLiteral("Command 0x%1 not allowed to send from host").arg(hex(cmd));
    }
    if (!refusal.isEmpty()) {
        reportError(refusal);
        emit validationError(refusal);
        emit requestRejected(cmd, refusal);
        return kRefused;
    }

    // Sending is tried first even when other requests wait, so with a free slot this one goes
    // ahead of them. If the scheduler is busy, the same record is queued unchanged, with the time
    // of this call.
    const RequestScheduler::QueuedRequest request{cmd, type, payload, nowMs()};
    quint8 seq = 0;
    switch (trySendRequest(request, seq)) {
    case RequestScheduler::TrySendResult::Sent:
        return seq;
    case RequestScheduler::TrySendResult::Failed: {
        const QString text = QStringLiteral("Send aborted: frame build failed or no sequence (Cmd:0x%1)").arg(hex(cmd));
        emit commandFailed(cmd, text);
        emit requestRejected(cmd, text);
        return kRefused;
    }
    case RequestScheduler::TrySendResult::Busy:
        break;
    }

    // Still -1 after the locked block means that nothing was appended; a request that was queued
    // gives a size of at least 1.
    int queueSize = -1;
    {
        QMutexLocker lock(&m_mutex);
        if (kMaxQueueSize > 0 && m_queue.size() < kMaxQueueSize) {
            m_queue.append(request);
            queueSize = int(m_queue.size());
        }
    }
    if (queueSize > 0) {
        log(QStringLiteral("Request queued. Cmd: 0x%1, Queue size: %2").arg(hex(cmd)).arg(queueSize), LogInfo);
        emit requestQueued(cmd);
        return kQueued;
    }
    const QString text = QStringLiteral("Request queue full. Cmd:0x%1, Max:%2").arg(hex(cmd)).arg(kMaxQueueSize);
    reportError(text);
    emit commandFailed(cmd, text);
    emit requestRejected(cmd, text);
    return kRefused;
}

RequestScheduler::TrySendResult ProtocolHandler::trySendRequest(const RequestScheduler::QueuedRequest &request,
                                                                quint8 &seq)
{
    // The lambda builds the table key from command and sequence: command 0x07 with sequence 5
    // gives 0x0705. handleResponse computes the same key to find the request, so both expressions
    // must stay identical.
    const auto result = RequestScheduler::trySend(
        request, kMaxInFlight, m_nextSeq, m_inFlight,
        [](quint16 cmd, quint8 s) { return (quint32(cmd) << 8) | s; }, nowMs(),
        [this](quint16 cmd, CommandType type, quint8 s, const QByteArray &payload) {
            return sendFrames(cmd, type, s, payload);
        },
        seq, logFunction());
    if (result == RequestScheduler::TrySendResult::Sent) {
        if (request.cmd == Command::Heartbeat)
            log(QStringLiteral("已发送心跳包"), LogInfo);
        // By now sendFrames has passed the frames to frameReady, so a listener sees the frames
        // first and learns their sequence number afterwards.
        emit requestSent(request.cmd, seq);
        // Other requests count as activity for the heartbeat controller. The heartbeat itself is
        // left out, as are messages that are not requests.
        if (request.type == CommandType::Request && request.cmd != Command::Heartbeat)
            m_heartbeat->restartOnActivity(request.cmd);
    }
    return result;
}

bool ProtocolHandler::sendFrames(quint16 cmd, CommandType type, quint8 seq, const QByteArray &payload)
{
    const bool heartbeat = cmd == Command::Heartbeat;
    LogFunction filtered;
    // Heartbeats repeat for as long as the link is up, so their "Created frame" lines are filtered
    // out while other messages still pass. With no listener the function stays empty and the codec
    // formats nothing.
    if (logging()) {
        filtered = [this, heartbeat](const QString &text, int level) {
            if (heartbeat && text.startsWith(QLatin1String("Created frame")))
                return;
            log(text, level);
        };
    }
    const QList<QByteArray> frames = splitIntoFrames(cmd, quint8(type), seq, payload, m_scrambleEnabled,
                                                     m_scrambleKey, filtered, int(m_maxSendPayloadSize));
    // An empty list is how a failed split shows. Commands without a payload, such as FactoryReset,
    // must therefore still yield one frame. Returning false here makes the caller end the request.
    if (frames.isEmpty()) {
        reportError(QStringLiteral("Failed to split data into frames"));
        return false;
    }
    for (const QByteArray &frame : frames) {
        emit frameReady(frame);
        if (!heartbeat) {
            if (logging()) {
                log(QStringLiteral("Frame sent. Cmd: 0x%1, Seq: %2, Size: %3 bytes")
                        .arg(hex(cmd), QString::number(seq), QString::number(frame.size())),
                    LogWarn);
            }
        }
    }
    return true;
}

// A retry keeps its sequence number, so a late answer to the first attempt still matches the
// request. The payload is split again with the current size and scramble settings, not those of
// the first sending.
void ProtocolHandler::resendFrames(quint16 cmd, CommandType type, quint8 seq, const QByteArray &payload)
{
    const QList<QByteArray> frames = splitIntoFrames(cmd, quint8(type), seq, payload, m_scrambleEnabled,
                                                     m_scrambleKey, logFunction(), int(m_maxSendPayloadSize));
    for (const QByteArray &frame : frames)
        emit frameReady(frame);
}

// Called when a place may have come free, after an answer and after a cleanup. Requests the
// scheduler gives up on while looking for the next one are each ended with commandFailed before
// the started one is announced.
void ProtocolHandler::processNextQueuedRequest()
{
    const auto result = RequestScheduler::dequeueNext(
        m_queue, [this](const RequestScheduler::QueuedRequest &r, quint8 &seq) { return trySendRequest(r, seq); },
        logFunction());
    for (const auto &dropped : result.dropped) {
        emit commandFailed(dropped.cmd, dropped.text);
        emit requestRejected(dropped.cmd, dropped.text);
    }
    if (result.dequeued)
        emit requestDequeued(result.cmd, result.seq);
}

void ProtocolHandler::onCleanupTimeout() { cleanupTimeouts(); }

void ProtocolHandler::cleanupTimeouts()
{
    const qint64 now = nowMs();
    RequestScheduler::InFlightTable inFlight;
    RequestScheduler::Queue queue;
    {
        QMutexLocker lock(&m_mutex);
        inFlight.swap(m_inFlight);
        queue.swap(m_queue);
    }
    // The scheduler works on the tables outside the lock so that its log
    // lines and resends never run with the mutex held.
    const auto result = RequestScheduler::cleanupTimeouts(
        now, m_timings.responseTimeoutMs, kMaxRetries, m_timings.queueTimeoutMs, inFlight, queue,
        [this](quint16 cmd, CommandType type, quint8 seq, const QByteArray &payload) {
            resendFrames(cmd, type, seq, payload);
        },
        logFunction());
    {
        QMutexLocker lock(&m_mutex);
        // Swapping back replaces whatever the members hold by then, so code that runs between the
        // two swaps, including the resends, must not add requests.
        m_inFlight.swap(inFlight);
        m_queue.swap(queue);
    }
    const bool reassemblyDropped = expireReassemblyBuffers(now);

    // Signals wait until the tables are back in place, so a slot that sends again works on the
    // real ones. A request that ran out of retries is a time-out.
    for (const auto &e : result.expired)
        emit timeoutError(e.cmd, e.seq, e.info);
    // These requests never reached the device, so they end as failed commands and not as
    // time-outs.
    for (const auto &q : result.expiredQueued)
        emit commandFailed(q.cmd, q.text);
    if (reassemblyDropped)
        emit errorOccurred(QStringLiteral("Frame reassembly timeout or incomplete"));
    // A pass that removed nothing ends silently. Otherwise room may have appeared, and without an
    // answer to trigger it the queue would stay where it is.
    if (result.changed || reassemblyDropped) {
        processNextQueuedRequest();
        log(QStringLiteral("Cleanup completed. Removed timed out requests/buffers"), LogWarn);
    }
}

// --- command senders ------------------------------------------------------

quint8 ProtocolHandler::sendGetBasicInfo(quint8 infoType)
{
    // Types 0x01 to 0x09 are accepted as a range, the others one by one; 0x0A, for example, is
    // refused. A new type has to be added here before it can be asked for.
    const bool known = (infoType >= 0x01 && infoType <= 0x09) || infoType == 0x0B || infoType == 0x17
                       || infoType == 0xFF;
    if (!known) {
        emit validationError(QStringLiteral("Invalid info type: 0x%1").arg(hex(infoType)));
        return kRefused;
    }
    // Two bytes, the type and a zero: asking for 0x09 sends 09 00.
    QByteArray payload;
    payload += char(infoType);
    payload += char(0x00);
    return sendRequest(Command::GetBasicInfo, CommandType::Request, payload);
}

quint8 ProtocolHandler::sendEqData(const EQData &eqData)
{
    // A refusal at this point emits validationError but not commandFailed, and no time-out will
    // follow. HidProtocolService runs the same check before it counts the request as pending, so
    // such a refusal does not leave it waiting.
    if (!eqData.isValid()) {
        emit validationError(QStringLiteral("Invalid EQ data"));
        return kRefused;
    }
    const QByteArray payload = eqData.toTlv();
    if (payload.isEmpty()) {
        reportError(QStringLiteral("Failed to serialize EQ data"));
        return kRefused;
    }
    return sendRequest(Command::SetEqData, CommandType::Request, payload);
}

quint8 ProtocolHandler::sendFactoryReset()
{
    return sendRequest(Command::FactoryReset, CommandType::Request, {});
}

quint8 ProtocolHandler::sendSetBluetoothName(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    // The size is that of the encoded text: 16 two-byte letters make 32 bytes and are refused
    // although the name has only 16 characters. HidProtocolService::sendDeviceName has to keep the
    // same limit.
    if (utf8.isEmpty() || utf8.size() > 31) {
        emit validationError(QStringLiteral("Invalid Bluetooth name UTF-8 length: %1 (max 31 bytes)").arg(utf8.size()));
        return kRefused;
    }
    // The encoder writes a lone surrogate as "?"; such a name is refused.
    if (!name.isValidUtf16()) {
        emit validationError(QStringLiteral("Invalid Bluetooth name: not valid UTF-16"));
        return kRefused;
    }
    return sendRequest(Command::SetBluetoothName, CommandType::Request, utf8);
}

quint8 ProtocolHandler::sendSetToneVolume(quint8 level)
{
    if (level < 1 || level > 7) {
        emit validationError(QStringLiteral("Tone volume level must be 1-7, got: %1").arg(level));
        return kRefused;
    }
    return sendRequest(Command::SetToneVolume, CommandType::Request, QByteArray(1, char(level)));
}

quint8 ProtocolHandler::sendSurroundSound(const SurroundSoundConfig &config)
{
    if (!config.isValid()) {
        emit validationError(QStringLiteral("Invalid surround sound configuration"));
        return kRefused;
    }
    const QByteArray payload = config.toTlv();
    if (payload.isEmpty()) {
        reportError(QStringLiteral("Failed to serialize surround sound configuration"));
        return kRefused;
    }
    return sendRequest(Command::SetSurroundSound, CommandType::Request, payload);
}

quint8 ProtocolHandler::sendMicDenoising(bool enabled)
{
    // The value is inverted: 0x00 switches the function on and 0x01 switches it off.
    return sendRequest(Command::SetMicDenoising, CommandType::Request, QByteArray(1, enabled ? char(0x00) : char(0x01)));
}

quint8 ProtocolHandler::sendReceiverUnbind()
{
    return sendRequest(Command::ReceiverUnbind, CommandType::Request, {});
}

// --- receive path ---------------------------------------------------------

void ProtocolHandler::onIncomingData(const QByteArray &rawData)
{
    if (!ensureOwnerThread("processData"))
        return;
    processData(rawData);
}

void ProtocolHandler::processData(const QByteArray &rawData)
{
    if (rawData.isEmpty()) {
        reportError(QStringLiteral("Received empty data"));
        return;
    }
    QByteArray data = rawData;
    // One leading zero byte is removed, and only when stripping is switched on. A report that held
    // nothing else is then empty and is dropped without an error.
    if (m_stripReportId && quint8(data[0]) == 0x00)
        data.remove(0, 1);
    if (data.isEmpty())
        return;

    enum class Overflow { None, Cleared, Trimmed } overflow = Overflow::None;
    qsizetype trimmedSize = 0;
    {
        QMutexLocker lock(&m_mutex);
        // Tested before the new bytes are added, so that trimming works on old data and the new
        // report is kept whole.
        if (m_receiveBuffer.size() + data.size() > kMaxReceiveBufferSize) {
            const qsizetype lastSync = m_receiveBuffer.lastIndexOf(char(kSyncByte));
            // -1 means no sync byte, and 0 means it already stands first, so trimming would free
            // nothing; both cases clear the buffer. With the last sync byte at index 40 of 100
            // bytes, 40 are removed and 60 stay, keeping a frame that may just have begun.
            if (lastSync <= 0) {
                m_receiveBuffer.clear();
                overflow = Overflow::Cleared;
            } else {
                m_receiveBuffer.remove(0, lastSync);
                trimmedSize = m_receiveBuffer.size();
                overflow = Overflow::Trimmed;
            }
        }
        m_receiveBuffer += data;
    }
    if (overflow == Overflow::Cleared)
        reportError(QStringLiteral("Receive buffer overflow and no sync found, cleared"));
    else if (overflow == Overflow::Trimmed)
        log(QStringLiteral("Receive buffer trimmed to last sync. New size: %1").arg(trimmedSize), LogWarn);
    if (overflow != Overflow::None)
        emit errorOccurred(QStringLiteral("Receive buffer overflow, trimmed"));
    extractFrame();
}

void ProtocolHandler::processRemainingReceiveBuffer()
{
    if (!ensureOwnerThread("processRemainingReceiveBuffer"))
        return;
    extractFrame();
}

// Cuts at most one frame off the receive buffer and hands it to a deferred
// task, so every frame is its own event on the protocol thread.
void ProtocolHandler::extractFrame()
{
    QByteArray frame;
    bool moreData = false;
    // Rejected lengths are gathered here and logged after the lock is released, since log emits a
    // signal and its slot may ask for a value that needs the mutex.
    QList<int> falseSyncLengths;
    {
        QMutexLocker lock(&m_mutex);
        const qsizetype size =
            nextFrameInStream(m_receiveBuffer, [&falseSyncLengths](int length) { falseSyncLengths.append(length); });
        if (size > 0) {
            frame = m_receiveBuffer.left(size);
            m_receiveBuffer.remove(0, size);
            // With 11 or more bytes left another pass is scheduled. With 10 or fewer the remainder
            // stays in the buffer until the next report arrives and processData calls this method
            // again.
            moreData = m_receiveBuffer.size() > 10;
            // A remainder without a sync byte (report padding) would only be
            // cleared by the next pass: clear it now and spare that event.
            if (moreData && !m_receiveBuffer.contains(char(kSyncByte))) {
                m_receiveBuffer.clear();
                moreData = false;
            }
        }
    }
    for (int length : falseSyncLengths)
        log(QStringLiteral("Invalid frame length %1, skipping sync byte").arg(length), LogWarn);
    if (!frame.isEmpty()) {
        // The frame is captured by value because the local is gone when the timer fires. Passing
        // this object as context cancels the call if the handler is destroyed first. moreData
        // travels along so that the next cut is scheduled after this frame has been handled.
        QTimer::singleShot(m_timings.frameDeferMs, this,
                           [this, frame, moreData] { processDeferredFrame(frame, moreData); });
    }
}

void ProtocolHandler::processDeferredFrame(const QByteArray &frame, bool moreData)
{
    // The checksum comes before parsing, so a damaged frame reaches neither the parser nor
    // frameReceived. It is reported with its raw bytes through crcError.
    if (!verifyFrameCrc(frame, logFunction())) {
        emit crcError(frame);
        reportError(QStringLiteral("CRC verification failed"));
    } else {
        const ParsedFrame parsed = parseFrame(frame, m_scrambleEnabled, m_scrambleKey, logFunction());
        if (!parsed.valid) {
            reportError(QStringLiteral("Invalid frame, discarding"));
        } else {
            emit frameReceived(frame);
            // The type must be 1 to 3, which dispatchMessage relies on when it casts the value. A
            // total of 0 or 1 means the message fits in this frame; larger totals go through
            // reassembly.
            if (parsed.type < 1 || parsed.type > 3)
                reportError(QStringLiteral("Invalid command type: %1").arg(parsed.type));
            else if (parsed.totalFrames <= 1)
                dispatchMessage(parsed.cmd, parsed.type, parsed.seq, parsed.payload);
            else
                handleMultiFrame(parsed);
        }
    }
    // Reached after a bad frame as well, so one damaged frame does not hold up those still in the
    // buffer.
    if (moreData) {
        QTimer::singleShot(m_timings.frameDeferMs, this, &ProtocolHandler::processRemainingReceiveBuffer);
    }
}

void ProtocolHandler::handleMultiFrame(const ParsedFrame &frame)
{
    // Type, command and sequence each have their own bits: type 3, command 0x11, sequence 2 gives
    // 0x03001102. With the type in the key, the parts of a request and of a response with equal
    // numbers do not mix.
    const quint32 key = (quint32(frame.type) << 24) | (quint32(frame.cmd) << 8) | frame.seq;
    const qint64 now = nowMs();
    // The locked block records what happened in these locals, and the log lines and signals follow
    // once the mutex is free.
    bool started = false;
    bool duplicate = false;
    bool badIndex = false;
    int total = 0;
    QByteArray joined;
    bool complete = false;
    QString evicted;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_reassembly.find(key);
        // The number of buffers is bounded, so messages that never complete cannot pile up. A
        // frame for a new message pushes out the one that has been quiet longest; a frame for a
        // known message pushes out none.
        if (it == m_reassembly.end() && m_reassembly.size() >= kMaxReassemblyBuffers) {
            auto stalest = m_reassembly.begin();
            for (auto b = m_reassembly.begin(); b != m_reassembly.end(); ++b) {
                if (b->lastActivityMs < stalest->lastActivityMs)
                    stalest = b;
            }
            const int received = int(std::count_if(stalest->frames.cbegin(), stalest->frames.cend(),
                                                   [](const QByteArray &f) { return !f.isEmpty(); }));
            evicted = QStringLiteral("Frame reassembly timeout/incomplete. Cmd: 0x%1, Seq: %2, Frames: %3/%4")
                          .arg(hex(stalest->cmd)).arg(stalest->seq).arg(received).arg(stalest->totalFrames);
            m_reassembly.erase(stalest);
            // Erasing invalidates iterators, so the end marker is fetched again before the
            // comparison below uses it.
            it = m_reassembly.end();
        }
        if (it == m_reassembly.end()) {
            ReassemblyBuffer buffer;
            buffer.cmd = frame.cmd;
            buffer.seq = frame.seq;
            // The first frame to arrive fixes the total, whichever index it has. Totals given by
            // later frames of the same message are not looked at.
            buffer.totalFrames = frame.totalFrames;
            buffer.frames.resize(frame.totalFrames);
            buffer.lastActivityMs = now;
            it = m_reassembly.insert(key, buffer);
            started = true;
        }
        ReassemblyBuffer &buffer = *it;
        // Copied because the reference dies when the finished buffer is erased, while the log
        // lines after the lock still need the number.
        total = buffer.totalFrames;
        // Indexes start at 0: with a total of 3, index 3 is refused and the message names 2 as the
        // maximum. Such a frame does not refresh the buffer's age, so bad frames cannot keep it
        // alive.
        if (frame.frameIndex >= buffer.totalFrames) {
            badIndex = true;
        } else {
            // An empty entry stands for a part not yet received. A repeated part is logged as a
            // duplicate and replaces the earlier copy.
            duplicate = !buffer.frames[frame.frameIndex].isEmpty();
            buffer.frames[frame.frameIndex] = frame.payload;
            buffer.lastActivityMs = now;
            complete = std::all_of(buffer.frames.cbegin(), buffer.frames.cend(),
                                   [](const QByteArray &f) { return !f.isEmpty(); });
            if (complete) {
                // Parts are joined by index, so the order of arrival does not matter. The buffer
                // is erased before dispatch, and a later message with the same key starts with a
                // new one.
                for (const QByteArray &part : buffer.frames)
                    joined += part;
                m_reassembly.erase(it);
            }
        }
    }
    if (!evicted.isEmpty()) {
        log(evicted, LogWarn);
        emit errorOccurred(QStringLiteral("Frame reassembly timeout or incomplete"));
    }
    if (started) {
        log(QStringLiteral("Started reassembly buffer. Cmd: 0x%1, Seq: %2, Total frames: %3")
                .arg(hex(frame.cmd)).arg(frame.seq).arg(total), LogInfo);
    }
    if (badIndex) {
        reportError(QStringLiteral("Invalid frame sequence number: %1 (max: %2)").arg(frame.frameIndex).arg(total - 1));
        return;
    }
    if (duplicate)
        log(QStringLiteral("Duplicate frame received. Seq: %1").arg(frame.frameIndex), LogWarn);
    if (logging()) {
        log(QStringLiteral("Frame %1/%2 received. Size: %3 bytes")
                .arg(QString::number(frame.frameIndex + 1), QString::number(total), QString::number(frame.payload.size())),
            LogWarn);
    }
    if (complete) {
        log(QStringLiteral("All frames received for command 0x%1. Total size: %2 bytes").arg(hex(frame.cmd)).arg(joined.size()),
            LogInfo);
        dispatchMessage(frame.cmd, frame.type, frame.seq, joined);
    }
}

// Age runs from the last accepted part, not from the first, so a long message that keeps arriving
// does not expire. The result tells cleanupTimeouts whether to report an error.
bool ProtocolHandler::expireReassemblyBuffers(qint64 now)
{
    QStringList dropped;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_reassembly.begin(); it != m_reassembly.end();) {
            const ReassemblyBuffer &b = *it;
            const qint64 age = now - b.lastActivityMs;
            const int received = int(std::count_if(b.frames.cbegin(), b.frames.cend(),
                                                   [](const QByteArray &f) { return !f.isEmpty(); }));
            // Messages with less than half of their parts get half the time. Of 5 parts, 2
            // received give 4 < 5 and the short limit, 3 give 6 and the full one; exactly half, 2
            // of 4, also gets the full time.
            const bool halfMissing = received * 2 < b.totalFrames;
            if (age > m_timings.reassemblyTimeoutMs || (halfMissing && age > m_timings.reassemblyTimeoutMs / 2)) {
                dropped << QStringLiteral("Frame reassembly timeout/incomplete. Cmd: 0x%1, Seq: %2, Frames: %3/%4")
                               .arg(hex(b.cmd)).arg(b.seq).arg(received).arg(b.totalFrames);
                it = m_reassembly.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const QString &text : dropped)
        log(text, LogWarn);
    return !dropped.isEmpty();
}

// Responses are matched to a sent request; requests from the device are only announced, no answer
// is sent from here. A notification goes out raw first and decoded afterwards, so a listener for
// raw data misses nothing that fails to parse.
void ProtocolHandler::dispatchMessage(quint16 cmd, quint8 type, quint8 seq, const QByteArray &payload)
{
    switch (CommandType(type)) {
    case CommandType::Response:
        handleResponse(cmd, seq, payload);
        break;
    case CommandType::Request:
        emit requestReceived(cmd, seq, payload);
        break;
    case CommandType::Notify:
        emit notifyReceived(cmd, payload);
        if (cmd == Command::DeviceNotify)
            handleDeviceNotify(payload);
        else
            log(QStringLiteral("Unhandled notify: 0x%1").arg(hex(cmd)), LogWarn);
        break;
    }
}

// --- answers --------------------------------------------------------------

void ProtocolHandler::handleResponse(quint16 cmd, quint8 seq, const QByteArray &payload)
{
    std::optional<PendingRequest> pending;
    {
        QMutexLocker lock(&m_mutex);
        // The entry is copied and erased before any signal, so its place is free when slots run.
        // An answer that comes after its time-out, or a second one to a repeated request, finds no
        // entry and is only logged.
        const auto it = m_inFlight.find((quint32(cmd) << 8) | seq);
        if (it != m_inFlight.end()) {
            pending = *it;
            m_inFlight.erase(it);
        }
    }
    if (!pending) {
        if (cmd == Command::Heartbeat) {
            log(QStringLiteral("Heartbeat 0x27: device sent Response (ignored, host does not await ack)"), LogWarn);
        } else {
            const QString preview = payload.isEmpty() ? QStringLiteral("-")
                                                      : QString::fromLatin1(payload.left(32).toHex(' ').toUpper());
            log(QStringLiteral("Received response for unknown request. Cmd: 0x%1, Seq: %2, PayloadLen:%3, PayloadPreview:%4")
                    .arg(hex(cmd)).arg(seq).arg(payload.size()).arg(preview),
                LogWarn);
        }
        return;
    }

    const qint64 elapsed = nowMs() - pending->sentAtMs;
    ResponseStatus status = ResponseStatus::Success;
    QByteArray body = payload;
    // This is a range of command numbers: a command added between FactoryReset and ReceiverUnbind
    // will have its first payload byte read as a status. Commands outside it count as successful
    // once answered.
    const bool statusCommand = (cmd >= Command::FactoryReset && cmd <= Command::ReceiverUnbind)
                               || cmd == Command::SetMicDenoising;
    // Zero bytes or two are a failure here, whereas the other status commands take an empty answer
    // as success. The body is cleared so that no stray byte is reported as an error code.
    if (cmd == Command::SetMicDenoising && payload.size() != 1) {
        status = ResponseStatus::Failure;
        body.clear();
        reportError(QStringLiteral("Mic denoising response must contain exactly one status byte"));
    } else if (statusCommand && !payload.isEmpty()) {
        const quint8 first = quint8(payload[0]);
        // An unknown status stays in the body, which lets handleFailureResponse name it: 0x05 ends
        // as "error code: 0x5". The valid values 0 and 1 are removed, so listeners receive just
        // the data that follows them.
        if (first > 1) {
            status = ResponseStatus::Failure;
            reportError(QStringLiteral("Invalid status code in response for cmd 0x%1: 0x%2").arg(hex(cmd), hex(first)));
        } else {
            status = first == 0 ? ResponseStatus::Success : ResponseStatus::Failure;
            body.remove(0, 1);
            log(QStringLiteral("Response with status. Cmd: 0x%1, Status: %2")
                    .arg(hex(cmd), status == ResponseStatus::Success ? QStringLiteral("Success") : QStringLiteral("Failure")),
                LogWarn);
        }
    }
    if (logging()) {
        log(QStringLiteral("Response received. Cmd: 0x%1, Seq: %2, Status: %3, Elapsed: %4ms, Info: %5")
                .arg(hex(cmd), QString::number(seq),
                     status == ResponseStatus::Success ? QStringLiteral("Success") : QStringLiteral("Failure"),
                     QString::number(elapsed), pending->info),
            LogInfo);
    }
    // The raw outcome is announced before the specific signals, so on a failure responseReceived
    // comes before commandFailed. The queue moves on last, after this request has been fully
    // reported.
    emit responseReceived(cmd, seq, status, body);
    if (status == ResponseStatus::Failure)
        handleFailureResponse(cmd, body);
    else
        handleSuccessResponse(cmd, body);
    processNextQueuedRequest();
}

// The body length decides how it is shown: one byte as a code, longer bodies as UTF-8 text if that
// is not empty and under 100 characters, otherwise by size. An empty body leaves the plain
// sentence.
void ProtocolHandler::handleFailureResponse(quint16 cmd, const QByteArray &payload)
{
    QString text = QStringLiteral("Command 0x%1 failed").arg(hex(cmd));
    if (payload.size() == 1) {
        text += QStringLiteral(" with error code: 0x%1").arg(hex(quint8(payload[0])));
    } else if (payload.size() >= 2) {
        const QString decoded = QString::fromUtf8(payload);
        if (!decoded.isEmpty() && decoded.size() < 100)
            text += QStringLiteral(": %1").arg(decoded);
        else
            text += QStringLiteral(" (payload: %1 bytes)").arg(payload.size());
    }
    reportError(text);
    emit commandFailed(cmd, text);
}

void ProtocolHandler::handleSuccessResponse(quint16 cmd, const QByteArray &payload)
{
    switch (cmd) {
    case Command::GetBrandInfo:
        handleBrandInfoResponse(payload);
        break;
    case Command::GetDeviceId:
        handleDeviceIdResponse(payload);
        break;
    case Command::GetBasicInfo:
        handleDeviceInfoResponse(payload);
        break;
    case Command::SetEqData: {
        TlvMessage message(payload);
        // Success has already been announced by responseReceived. An answer that cannot be read
        // changes nothing about that, it only means that no eqDataReceived follows.
        if (!message.parse()) {
            log(QStringLiteral("Failed to parse EQ settings TLV"), LogWarn);
        } else if (const auto eq = EQData::fromTlv(message)) {
            emit eqDataReceived(*eq);
        } else {
            log(QStringLiteral("Failed to extract EQ data from TLV"), LogWarn);
        }
        break;
    }
    case Command::FactoryReset:
    case Command::SetBluetoothName:
    case Command::SetToneVolume:
    case Command::Unnamed24:
    case Command::ReceiverUnbind:
    case Command::SetMicDenoising:
        log(QStringLiteral("Command 0x%1 executed successfully").arg(hex(cmd)), LogInfo);
        break;
    case Command::SetSurroundSound:
        log(QStringLiteral("Surround sound command executed successfully"), LogInfo);
        break;
    case Command::Heartbeat:
        break;
    default:
        log(QStringLiteral("Unhandled command response: 0x%1").arg(hex(cmd)), LogWarn);
        break;
    }
}

void ProtocolHandler::handleDeviceInfoResponse(const QByteArray &payload)
{
    TlvMessage message(payload);
    if (!message.parse()) {
        reportError(QStringLiteral("Failed to parse device info TLV"));
        return;
    }
    const DeviceInfo info = *DeviceInfo::fromTlv(message);
    // Incomplete information is still published: an answer to a query for one item holds little
    // else, and the signals below each go out for the part that is present.
    if (!info.isValid())
        log(QStringLiteral("Received incomplete or invalid device info"), LogWarn);
    emit deviceInfoReceived(info);
    if (info.firmware)
        emit firmwareInfoReceived(*info.firmware);
    if (info.deviceIdInfo)
        emit deviceIdInfoReceived(*info.deviceIdInfo);
    if (info.hasSurround)
        emit surroundSoundConfigReceived(info.surround);
    // A queried link state takes the same path as a notified one, so the heartbeat follows it even
    // if the device never reports the link by itself.
    if (info.dongleHeadsetLink)
        applyDongleHeadsetLinkState(*info.dongleHeadsetLink, QStringLiteral("GetBasicInfo(TLV0x09)"));
}

void ProtocolHandler::handleDeviceNotify(const QByteArray &payload)
{
    TlvMessage message(payload);
    if (!message.parse()) {
        log(QStringLiteral("Failed to parse device notify TLV"), LogWarn);
        return;
    }
    // The items are independent of each other: one notification can emit several signals, and a
    // missing or unreadable item does not keep the others from being handled.
    if (const auto item = message.find(0x01)) {
        if (const auto battery = BatteryInfo::fromValue(item->value))
            emit notifyBatteryReceived(*battery);
        else
            log(QStringLiteral("0x11 TLV 0x01 battery level out of range, ignored"), LogWarn);
    }
    if (const auto item = message.find(0x02)) {
        TlvMessage nested(item->value);
        if (nested.parse()) {
            if (const auto eq = EQData::fromTlv(nested))
                emit notifyEqAutoReport(*eq);
            else
                log(QStringLiteral("Failed to parse EQ data from notify"), LogWarn);
        }
    }
    if (const auto item = message.find(0x07)) {
        TlvMessage nested(item->value);
        if (nested.parse()) {
            if (const auto config = SurroundSoundConfig::fromTlv(nested))
                emit surroundSoundConfigReceived(*config);
        }
    }
    if (const auto item = message.find(0x03)) {
        if (const auto data = parseNotifyNameAndHeadsetFirmware(item->value))
            emit notifyNameAndHeadsetFirmwareReceived(*data);
        else
            log(QStringLiteral("0x11 TLV 0x03 present but parseNotifyNameAndHeadsetFirmware failed"), LogWarn);
    }
    if (const auto item = message.find(0x04)) {
        if (item->value.isEmpty()) {
            log(QStringLiteral("0x11 TLV 0x04 present but empty"), LogWarn);
        } else {
            const quint8 status = quint8(item->value[0]);
            // Only 0 and 1 are valid. Another value is logged and dropped, so it can neither pause
            // nor resume the heartbeat.
            if (status > 1) {
                log(QStringLiteral("0x11 TLV 0x04 invalid value: 0x%1").arg(status, 2, 16, QLatin1Char('0')), LogWarn);
            } else {
                // The heartbeat gate is updated before the signal, so a slot that enables the
                // heartbeat in response works with the new link state.
                applyDongleHeadsetLinkState(status, QStringLiteral("Notify(TLV0x04)"));
                emit notifyDongleHeadsetLinkReceived(status);
            }
        }
    }
}

// First half of the identity check. The id is stored before the brand query goes out, because
// handleBrandInfoResponse fails the connection when no id is present. An id of blanks alone fails
// just like an empty answer.
void ProtocolHandler::handleDeviceIdResponse(const QByteArray &payload)
{
    if (payload.isEmpty()) {
        reportError(QStringLiteral("Device ID response is empty"));
        emit connectionFailed(QStringLiteral("Empty device ID received"));
        return;
    }
    const QString id = QString::fromUtf8(payload).trimmed();
    if (id.isEmpty()) {
        emit connectionFailed(QStringLiteral("Empty device ID"));
        return;
    }
    m_connectionInfo.deviceId = id;
    log(QStringLiteral("Device ID received: %1").arg(id), LogInfo);
    emit deviceIdReceived(id);
    log(QStringLiteral("Sending GetBrandInfo command (0x07)"), LogInfo);
    sendRequest(Command::GetBrandInfo, CommandType::Request, {});
}

void ProtocolHandler::handleBrandInfoResponse(const QByteArray &payload)
{
    // Three 16-bit numbers need 6 bytes; further bytes are ignored.
    if (payload.size() < 6) {
        reportError(QStringLiteral("Brand info response too short: %1 bytes").arg(payload.size()));
        emit connectionFailed(QStringLiteral("Invalid brand info format"));
        return;
    }
    // The low byte comes first: 34 12 gives 0x1234. The casts to quint8 matter where char is
    // signed, since a byte such as 0x80 would otherwise be extended with ones and spoil the high
    // byte.
    const auto u16 = [&payload](int i) { return quint16(quint8(payload[i]) | (quint8(payload[i + 1]) << 8)); };
    m_connectionInfo.cid = u16(0);
    m_connectionInfo.bid = u16(2);
    m_connectionInfo.pid = u16(4);
    log(QStringLiteral("Brand info received - CID: 0x%1, BID: 0x%2, PID: 0x%3")
            .arg(hex(m_connectionInfo.cid), hex(m_connectionInfo.bid), hex(m_connectionInfo.pid)),
        LogInfo);
    // The numbers are published before they are judged, so a listener also learns which device
    // failed the check.
    emit brandInfoReceived(m_connectionInfo.cid, m_connectionInfo.bid, m_connectionInfo.pid);

    // Passing takes a matching identity code, which is compared but not set here, three non-zero
    // numbers and an id from the earlier answer. A brand answer that arrives before any device id
    // therefore ends in connectionFailed.
    const bool pass = m_connectionInfo.identityCode == kHeadsetFamilyIdentityCode && m_connectionInfo.cid != 0
                      && m_connectionInfo.bid != 0 && m_connectionInfo.pid != 0 && !m_connectionInfo.deviceId.isEmpty();
    if (pass) {
        // Set before the signal, so code called from a connectionValidated slot already finds the
        // handler validated.
        m_validated = true;
        emit connectionValidated(m_connectionInfo);
        log(QStringLiteral("Connection validated successfully"), LogInfo);
    } else {
        emit connectionFailed(QStringLiteral("Invalid connection info"));
        reportError(QStringLiteral("Connection validation failed"));
    }
}

} // namespace HeadsetProtocol
