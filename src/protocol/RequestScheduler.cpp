/*
 * Decides when a request may go out, which sequence number it gets and when it is given up.
 * trySend() sends one request and records it in the in-flight table; dequeueNext() feeds waiting
 * requests to a callback until one is sent or the link is busy; cleanupTimeouts() retries or
 * expires what has waited too long. The tables belong to the caller and are changed in place
 * without locking, so calls on the same tables must not overlap.
 */
#include "protocol/RequestScheduler.h"

namespace HeadsetProtocol {

namespace {

void emitLog(const LogFunction &log, const QString &text, int level)
{
    if (log)
        log(text, level);
}

} // namespace

RequestScheduler::TrySendResult RequestScheduler::trySend(const QueuedRequest &request, int maxInFlight,
                                                          quint8 &nextSeq, InFlightTable &inFlight,
                                                          const KeyFunction &key, qint64 nowMs,
                                                          const SendFunction &send, quint8 &seqOut,
                                                          const LogFunction &log)
{
    if (inFlight.size() >= maxInFlight)
        return TrySendResult::Busy;

    // Sequence numbers run from 0 to 15. The search starts at the caller's next number and steps
    // over those still in flight for this command: with 15 taken it tries 0.
    quint8 seq = nextSeq & 0x0F;
    int taken = 0;
    while (inFlight.contains(key(request.cmd, seq))) {
        if (++taken >= 16) {
            emitLog(log, QStringLiteral("No available sequence number"), LogError);
            return TrySendResult::Failed;
        }
        seq = (seq + 1) & 0x0F;
    }

    // nextSeq and the table change only after a successful send, so a failed one uses up no
    // number.
    if (!send || !send(request.cmd, request.type, seq, request.payload))
        return TrySendResult::Failed;

    nextSeq = (seq + 1) & 0x0F;
    // Only requests other than heartbeats are tracked; the rest use a number but take no in-flight
    // slot and are never retried or timed out here.
    if (request.type == CommandType::Request && request.cmd != Command::Heartbeat) {
        PendingRequest pending;
        pending.cmd = request.cmd;
        pending.seq = seq;
        pending.sentAtMs = nowMs;
        pending.type = request.type;
        pending.payload = request.payload;
        pending.info = QStringLiteral("Cmd:0x%1, Payload:%2 bytes")
                           .arg(QString::number(request.cmd, 16), QString::number(request.payload.size()));
        inFlight.insert(key(request.cmd, seq), pending);
        if (log) {
            log(QStringLiteral("Request sent. Cmd: 0x%1, Seq: %2, Payload: %3 bytes")
                    .arg(QString::number(request.cmd, 16), QString::number(seq), QString::number(request.payload.size())),
                LogInfo);
        }
    }
    seqOut = seq;
    return TrySendResult::Sent;
}

RequestScheduler::DequeueResult RequestScheduler::dequeueNext(Queue &queue, const TrySendFunction &trySendFn,
                                                              const LogFunction &log)
{
    DequeueResult result;
    while (!queue.isEmpty()) {
        quint8 seq = 0;
        const QueuedRequest &first = queue.first();
        const TrySendResult r = trySendFn ? trySendFn(first, seq) : TrySendResult::Failed;
        // Busy leaves the request at the head of the queue, so the order is kept for the next
        // call.
        if (r == TrySendResult::Busy)
            break;
        // Copied first because removeFirst() ends the life of the entry that first refers to.
        const quint16 cmd = first.cmd;
        queue.removeFirst();
        if (r == TrySendResult::Sent) {
            result.dequeued = true;
            result.cmd = cmd;
            result.seq = seq;
            result.queueSize = int(queue.size());
            emitLog(log, QStringLiteral("Dequeued request. Cmd: 0x%1, Seq: %2, Queue size now: %3")
                             .arg(cmd, 0, 16).arg(seq).arg(queue.size()), LogInfo);
            break;
        }
        // A failed request is dropped and the loop goes on, so one bad entry does not block those
        // behind it.
        result.dropped.append(
            {cmd, QStringLiteral("Queued request dropped: frame build failed or no sequence (Cmd:0x%1)").arg(cmd, 0, 16)});
    }
    result.queueSize = int(queue.size());
    return result;
}

RequestScheduler::CleanupResult RequestScheduler::cleanupTimeouts(qint64 nowMs, int responseTimeoutMs, int maxRetries,
                                                                  int queueTimeoutMs, InFlightTable &inFlight,
                                                                  Queue &queue, const ResendFunction &resend,
                                                                  const LogFunction &log)
{
    CleanupResult result;
    for (auto it = inFlight.begin(); it != inFlight.end();) {
        PendingRequest &p = it.value();
        // With a time-out of 3000 ms, an age of 3000 still waits and 3001 acts.
        if (nowMs - p.sentAtMs <= responseTimeoutMs) {
            ++it;
            continue;
        }
        // A retry keeps its sequence number and table entry, and restarts the clock. With
        // maxRetries 2 and a count from 0, the third time-out expires the request.
        if (p.retryCount < maxRetries) {
            ++p.retryCount;
            p.sentAtMs = nowMs;
            if (resend)
                resend(p.cmd, p.type, p.seq, p.payload);
            emitLog(log, QStringLiteral("Request retry %1/%2. Cmd: 0x%3, Seq: %4")
                             .arg(p.retryCount).arg(maxRetries).arg(p.cmd, 0, 16).arg(p.seq), LogWarn);
            ++it;
            continue;
        }
        emitLog(log, QStringLiteral("Request timeout after %1 retries. Cmd: 0x%2, Seq: %3, Info: %4")
                         .arg(maxRetries).arg(p.cmd, 0, 16).arg(p.seq).arg(p.info), LogWarn);
        result.expired.append({p.cmd, p.seq, p.info});
        it = inFlight.erase(it);
        result.changed = true;
    }

    if (queueTimeoutMs > 0) {
        while (!queue.isEmpty()) {
            const QueuedRequest &first = queue.first();
            // The scan stops at the first entry that is still young or has no time stamp, which
            // relies on the oldest being at the front.
            if (first.enqueuedAtMs < 1 || nowMs - first.enqueuedAtMs <= queueTimeoutMs)
                break;
            const QString text = QStringLiteral("Queued request timed out after %1ms (not sent). Cmd:0x%2")
                                     .arg(queueTimeoutMs).arg(first.cmd, 0, 16);
            emitLog(log, text, LogWarn);
            result.expiredQueued.append({first.cmd, text});
            queue.removeFirst();
            result.changed = true;
        }
    }
    return result;
}

} // namespace HeadsetProtocol
