/*
 * Asks the service which firmware a product has, and downloads a firmware image over HTTP. The
 * query is asynchronous: m_infoReply tracks one reply, a newer query aborts the older, and the
 * outcome leaves through pcFirmwareInfoReceived or pcFirmwareInfoFailed. The download is static
 * and blocking, shares no state with the query and returns its outcome by value after running a
 * local event loop.
 */
#include "api/FirmwareApi.h"

#include "net/BoundedNetworkAccessManager.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTimer>

namespace EarphoneApi {

namespace {
constexpr int kDefaultDownloadTimeoutMs = 120000;
// Far beyond any headset or receiver image; a larger body is not one.
constexpr qint64 kMaxFirmwareBytes = 64 * 1024 * 1024;
}

FirmwareApi::FirmwareApi(QObject *parent) : ApiManager(parent) {}

QNetworkReply *FirmwareApi::requestPcFirmwareInfo(const QString &pid)
{
    // A new query replaces the one in flight. The disconnect comes before abort() because abort()
    // emits finished at once, which would run the handler for the old reply. The replaced query
    // reports nothing.
    if (m_infoReply) {
        QNetworkReply *old = m_infoReply;
        m_infoReply.clear();
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    // A blank pid is asked for as "1", and the signals then report "1", not the blank text the
    // caller passed.
    QString requestPid = pid.trimmed();
    if (requestPid.isEmpty())
        requestPid = QStringLiteral("1");
    QNetworkReply *reply = postMultipart(QStringLiteral("home/common/pcFirmwareInfo"),
                                         {{QStringLiteral("pid"), requestPid}}, timings.firmwareInfoTimeoutMs);
    // The failure signal runs its direct listeners before the caller gets the null pointer back.
    if (!reply) {
        emit pcFirmwareInfoFailed(-1, QStringLiteral("Network request not created"), requestPid);
        return nullptr;
    }
    // The id travels on the reply because the handler receives no arguments and finds everything
    // through sender().
    reply->setProperty("requestPid", requestPid);
    m_infoReply = reply;
    connect(reply, &QNetworkReply::finished, this, &FirmwareApi::handlePcFirmwareInfoResponse);
    return reply;
}

void FirmwareApi::handlePcFirmwareInfoResponse()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Scheduled before the stale check so that a superseded reply is freed too. Deletion waits for
    // the event loop, so the reads below still work.
    reply->deleteLater();
    if (reply != m_infoReply)
        return;
    // Cleared before any signal is emitted: a listener that starts a new query at once must not
    // abort the reply being handled.
    m_infoReply.clear();
    QString pid = reply->property("requestPid").toString().trimmed();
    if (pid.isEmpty())
        pid = QStringLiteral("1");

    // Unlike the other handlers this one reports Qt's own code and never ends
    // the session.
    const ReplyOutcome o = takeReply(reply, false, false);
    if (o.networkFailure) {
        emit pcFirmwareInfoFailed(int(o.networkCode), o.result.message, pid);
        return;
    }
    const ApiResult &r = o.result;
    if (r.errorCode != 0) {
        emit pcFirmwareInfoFailed(r.errorCode,
                                  r.message.isEmpty() ? QStringLiteral("pcFirmwareInfo request failed") : r.message,
                                  pid);
        return;
    }
    if (!r.data.isObject()) {
        emit pcFirmwareInfoFailed(-3, QStringLiteral("Invalid data: expected object"), pid);
        return;
    }
    QString error;
    const PcFirmwareInfoResult result = PcFirmwareInfoResult::fromJson(r.data.toObject(), pid, &error);
    // One complete firmware entry of the two is enough for success; the error text is used when
    // neither is complete.
    if (!result.firmware1Complete() && !result.firmware2Complete()) {
        emit pcFirmwareInfoFailed(-4, error, pid);
        return;
    }
    emit pcFirmwareInfoReceived(result);
}

FirmwareDownloadResult FirmwareApi::downloadFirmware(const QUrl &url, int timeoutMs,
                                                     const std::function<bool()> &cancelled)
{
    FirmwareDownloadResult result;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.error = QStringLiteral("Invalid firmware URL");
        return result;
    }
    const int timeout = timeoutMs < 1 ? kDefaultDownloadTimeoutMs : timeoutMs;
    // Its transfer closes with the manager: a Qt manager would wait for a
    // peer that keeps sending when it goes, on the caller's thread.
    BoundedNetworkAccessManager network(TransferKind::Firmware);
    QNetworkRequest request(url);
    // This limit covers a stall and restarts whenever bytes move, while the timer below bounds the
    // whole download.
    request.setTransferTimeout(timeout);
    request.setAttribute(BoundedNetworkAccessManager::MaxBodyBytesAttribute, kMaxFirmwareBytes);
    // Redirects may go from http to https but not from https back to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    if (!reply) {
        result.error = QStringLiteral("Network request not created");
        return result;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timer.start(timeout);
    // Polls the callback every 20 ms. Quitting the loop leaves the reply unfinished, which the
    // checks below report as interrupted.
    QTimer watch;
    if (cancelled) {
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (cancelled())
                loop.quit();
        });
        watch.start(20);
    }
    // A reply that has already finished will not emit finished again, so entering the loop would
    // wait for the timer.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();
    watch.stop();

    // A reply that finished just as the timer fired is still judged by its content, not as a
    // time-out.
    if (timedOut && !reply->isFinished()) {
        reply->abort();
        result.error = QStringLiteral("Firmware download timed out");
    } else if (!reply->isFinished()) {
        // The loop ended for another reason (the application is quitting):
        // what arrived so far is not the image.
        reply->abort();
        result.error = QStringLiteral("Firmware download interrupted");
    } else if (const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
               status >= 400) {
        // Tested ahead of reply->error(), since Qt also sets an error for such statuses; a missing
        // file reads "HTTP 404".
        result.error = QStringLiteral("HTTP %1").arg(status);
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
    } else {
        // status, declared in the condition above, is still in scope here; it is 0 when the reply
        // has no status attribute.
        const QByteArray body = reply->readAll();
        if (status == 0)
            result.error = QStringLiteral("Firmware download ended without an HTTP status");
        else if (body.isEmpty())
            result.error = QStringLiteral("Empty firmware file");
        else {
            result.ok = true;
            result.data = body;
        }
    }
    // The manager dies with this frame and takes the reply with it.
    return result;
}

} // namespace EarphoneApi
