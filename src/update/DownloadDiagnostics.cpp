/*
 * Watches one network reply and writes a JSON log line for each stage of its download. Signal
 * handlers and a repeating timer all end in logEvent(), which adds the same common fields to every
 * record, taken from the reply and from the running counters. onDownloadProgress() keeps those
 * counters, and the timer compares them with its previous sample to get a speed and to spot a
 * stall. It only observes: nothing here aborts, retries or reads the body.
 */
#include "update/DownloadDiagnostics.h"

#include "platform/MonotonicClock.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>

namespace RemoteUpdate {

// Becomes a child of the reply and is deleted with it, so the reply has to be valid here. The
// start time is taken before the first record, which already needs elapsedMs().
DownloadDiagnostics::DownloadDiagnostics(QNetworkReply *reply, int attempt, int maxAttempts,
                                         int idleTimeoutMs, const Timings &timings,
                                         const Platform::MonotonicClock &clock)
    : QObject(reply)
    , reply(reply)
    , clock(clock)
    , startMs(clock.nowMs())
    , attempt(attempt)
    , idleTimeoutMs(idleTimeoutMs)
    , stallAfterMs(timings.stallAfterMs)
{
    setObjectName(QLatin1String(kObjectName));
    connect(reply, &QNetworkReply::downloadProgress, this, &DownloadDiagnostics::onDownloadProgress);
    connect(reply, &QNetworkReply::metaDataChanged, this, &DownloadDiagnostics::onMetaDataChanged);
    connect(reply, &QNetworkReply::redirected, this, &DownloadDiagnostics::onRedirected);
    connect(reply, &QNetworkReply::encrypted, this, &DownloadDiagnostics::onEncrypted);
    connect(reply, &QNetworkReply::sslErrors, this, &DownloadDiagnostics::onSslErrors);
    connect(reply, &QNetworkReply::errorOccurred, this, &DownloadDiagnostics::onErrorOccurred);
    connect(reply, &QNetworkReply::finished, this, &DownloadDiagnostics::onFinished);
    sampleTimer.setInterval(timings.sampleIntervalMs);
    connect(&sampleTimer, &QTimer::timeout, this, &DownloadDiagnostics::onSampleTimer);

    logEvent(QStringLiteral("request"),
             {{QStringLiteral("maxAttempts"), maxAttempts},
              {QStringLiteral("userAgent"), QString::fromUtf8(reply->request().rawHeader("User-Agent"))},
              {QStringLiteral("tlsBackend"), QSslSocket::activeBackend()}});
    sampleTimer.start();
}

qint64 DownloadDiagnostics::elapsedMs() const
{
    return clock.nowMs() - startMs;
}

void DownloadDiagnostics::logEvent(const QString &event, const QJsonObject &fields)
{
    qint64 total = bytesTotal;
    // Qt reports an unknown size as a negative total; the Content-Length header then stands in if
    // present. Header text that is not a number gives 0.
    if (total < 0 && reply->hasRawHeader("content-length"))
        total = reply->rawHeader("content-length").trimmed().toLongLong();
    // Read once, so that elapsedMs and idleMs agree within a record: at 12000 with the last data
    // at 9000, idleMs is 3000.
    const qint64 now = elapsedMs();
    const bool failed = reply->error() != QNetworkReply::NoError;
    QJsonObject o{
        {QStringLiteral("event"), event},
        {QStringLiteral("ts_ms"), QString::number(QDateTime::currentMSecsSinceEpoch())},
        {QStringLiteral("attempt"), attempt},
        {QStringLiteral("url"), reply->url().toString()},
        {QStringLiteral("httpStatus"), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()},
        {QStringLiteral("http2Used"), reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool()},
        {QStringLiteral("bytesReceived"), bytesReceived},
        {QStringLiteral("progressSignalBytes"), progressSignalBytes},
        {QStringLiteral("bytesTotal"), total},
        {QStringLiteral("elapsedMs"), now},
        {QStringLiteral("idleMs"), now - lastDataMs},
        {QStringLiteral("idleTimeoutMs"), idleTimeoutMs},
        {QStringLiteral("waitingForFirstByte"), bytesReceived == 0},
        {QStringLiteral("networkError"), int(reply->error())},
        {QStringLiteral("errorString"), failed ? reply->errorString() : QString()},
    };
    // Inserted last, so an event field with the same name as a common one replaces it.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        o.insert(it.key(), it.value());
    // Compact output keeps a record on one line, and noquote() stops QDebug from escaping the
    // quotes inside the JSON.
    qInfo().noquote() << "[UpdateDownloadDiag] " + QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Counted from the reply's progress, not from what it holds: a body that
// streams to its file is never there to read.
void DownloadDiagnostics::onDownloadProgress(qint64 received, qint64 total)
{
    // Holds the latest signal as it came, while bytesReceived only grows. After 5000 bytes, a
    // signal of 3000 changes this value but neither bytesReceived nor the idle time.
    progressSignalBytes = received;
    bytesTotal = total;
    if (received <= bytesReceived)
        return;
    // Has to be worked out before bytesReceived changes. The record is written after the update,
    // so it already shows waitingForFirstByte as false.
    const bool first = bytesReceived == 0;
    bytesReceived = received;
    lastDataMs = elapsedMs();
    if (first)
        logEvent(QStringLiteral("first_byte"));
}

void DownloadDiagnostics::onMetaDataChanged()
{
    QJsonObject headers;
    for (const char *name : {"content-length", "content-type", "content-encoding", "transfer-encoding",
                             "connection", "server", "accept-ranges", "content-range", "last-modified"}) {
        // Absent headers are left out, so they can be told apart from empty ones.
        if (reply->hasRawHeader(name))
            headers.insert(QLatin1String(name), QString::fromUtf8(reply->rawHeader(name)));
    }
    logEvent(QStringLiteral("response"), {{QStringLiteral("headers"), headers}});
}

void DownloadDiagnostics::onRedirected(const QUrl &url)
{
    logEvent(QStringLiteral("redirect"), {{QStringLiteral("targetUrl"), url.toString()}});
}

void DownloadDiagnostics::onEncrypted()
{
    const QSslConfiguration ssl = reply->sslConfiguration();
    logEvent(QStringLiteral("tls_established"),
             {{QStringLiteral("tlsProtocol"), int(ssl.sessionProtocol())},
              {QStringLiteral("negotiatedProtocol"), QString::fromLatin1(ssl.nextNegotiatedProtocol())},
              {QStringLiteral("certificateExpiresUtc"),
               ssl.peerCertificate().expiryDate().toUTC().toString(Qt::ISODate)}});
}

void DownloadDiagnostics::onSslErrors(const QList<QSslError> &errors)
{
    // Only records the errors as "number: text" pairs. It does not call ignoreSslErrors(), so
    // logging leaves their effect on the connection unchanged.
    QStringList details;
    for (const QSslError &e : errors)
        details << QStringLiteral("%1: %2").arg(int(e.error())).arg(e.errorString());
    logEvent(QStringLiteral("tls_error"), {{QStringLiteral("details"), details.join(QStringLiteral("; "))}});
}

void DownloadDiagnostics::onErrorOccurred(QNetworkReply::NetworkError)
{
    // The error code argument is not needed, because logEvent() reads the error from the reply.
    logEvent(QStringLiteral("network_error"));
}

void DownloadDiagnostics::onFinished()
{
    // The reply can outlive its finish, so the timer is stopped to keep progress records from
    // following this one.
    sampleTimer.stop();
    logEvent(QStringLiteral("finished"));
}

void DownloadDiagnostics::onSampleTimer()
{
    const qint64 now = elapsedMs();
    const qint64 interval = now - lastSampleMs;
    // Uses the measured interval, since timers can fire late, and guards against zero. Multiplying
    // first keeps precision in whole numbers: 500000 bytes in 2000 ms give 250000 bytes per
    // second.
    const qint64 speed = interval > 0 ? (bytesReceived - bytesAtLastSample) * 1000 / interval : 0;
    // Measured from the last growth in bytes, not from the last sample. With a limit of 5000, data
    // at 7000 and a sample at 12000, the record is already "stalled"; only its name changes.
    const bool stalled = now - lastDataMs >= stallAfterMs;
    logEvent(stalled ? QStringLiteral("stalled") : QStringLiteral("progress"),
             {{QStringLiteral("speedBytesPerSecond"), speed}, {QStringLiteral("sampleIntervalMs"), interval}});
    // Moved forward after logging, so the next sample covers just the time and bytes since this
    // one.
    lastSampleMs = now;
    bytesAtLastSample = bytesReceived;
}

} // namespace RemoteUpdate
