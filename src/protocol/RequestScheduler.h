/*
 * Declares the request bookkeeping as static functions over the caller's queue and in-flight
 * table. trySend() handles one request, dequeueNext() the queue and cleanupTimeouts() expiry. The
 * last two report through result structs, which leaves it to the caller to tell others about sent,
 * dropped and expired requests.
 */
#pragma once

#include "protocol/PendingRequest.h"

#include <QHash>
#include <QList>

#include <functional>

namespace HeadsetProtocol {

// The scheduling rules of the link: in-flight limit, 4-bit sequence numbers,
// queue order and expiry. Stateless: it works on tables the handler owns and
// reaches out only through the callbacks given.
class RequestScheduler
{
public:
    struct QueuedRequest
    {
        quint16 cmd = 0;
        CommandType type = CommandType::Request;
        QByteArray payload;
        qint64 enqueuedAtMs = 0; // monotonic clock
    };

    // Busy means the in-flight limit is reached and the request may be tried again; Failed means
    // no free number or a refused send, after which dequeueNext() drops it.
    enum class TrySendResult { Sent = 0, Busy = 1, Failed = 2 };

    struct CommandText
    {
        quint16 cmd = 0;
        QString text;
    };

    // cmd and seq hold meaning only when dequeued is true; dropped may be filled either way.
    struct DequeueResult
    {
        bool dequeued = false;
        quint16 cmd = 0;
        quint8 seq = 0;
        int queueSize = 0;
        QList<CommandText> dropped;
    };

    struct ExpiredRequest
    {
        quint16 cmd = 0;
        quint8 seq = 0;
        QString info;
    };

    // changed tells that entries were removed; a retry alone leaves it false.
    struct CleanupResult
    {
        bool changed = false;
        QList<ExpiredRequest> expired;
        QList<CommandText> expiredQueued;
    };

    using InFlightTable = QHash<quint32, PendingRequest>;
    using Queue = QList<QueuedRequest>;
    using KeyFunction = std::function<quint32(quint16 cmd, quint8 seq)>;
    using SendFunction = std::function<bool(quint16 cmd, CommandType type, quint8 seq, const QByteArray &payload)>;
    using ResendFunction = std::function<void(quint16 cmd, CommandType type, quint8 seq, const QByteArray &payload)>;
    using TrySendFunction = std::function<TrySendResult(const QueuedRequest &request, quint8 &seq)>;

    // seqOut is written only when the result is Sent.
    static TrySendResult trySend(const QueuedRequest &request, int maxInFlight, quint8 &nextSeq,
                                 InFlightTable &inFlight, const KeyFunction &key, qint64 nowMs,
                                 const SendFunction &send, quint8 &seqOut, const LogFunction &log);

    static DequeueResult dequeueNext(Queue &queue, const TrySendFunction &trySendFn, const LogFunction &log);

    static CleanupResult cleanupTimeouts(qint64 nowMs, int responseTimeoutMs, int maxRetries, int queueTimeoutMs,
                                         InFlightTable &inFlight, Queue &queue, const ResendFunction &resend,
                                         const LogFunction &log);
};

} // namespace HeadsetProtocol
