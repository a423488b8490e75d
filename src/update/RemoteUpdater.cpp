/*
 * Runs an update check or an installer download on the event loop, with state naming the active
 * one and operationTimer limiting it. checkForUpdates posts the request, and onManifestFinished
 * parses, verifies and compares the manifest. downloadAndInstall lets the reply stream into a
 * StreamedBodyFile, whose commit checks the digest before handOff starts a program. Handlers clear
 * the reply member before they act on it, so a late call finds nothing to do. Network errors and
 * timeouts go through scheduleRetry, which calls the entry method again and needs state back at
 * Idle by then.
 */
#include "update/RemoteUpdater.h"

#include "api/ApiManager.h"
#include "net/BoundedHttpReply.h"
#include "platform/MonotonicClock.h"
#include "update/DownloadDiagnostics.h"
#include "update/InstallReceiptReader.h"
#include "update/InstallerArguments.h"
#include "update/InstallerDownloadPath.h"
#include "update/ManifestSignature.h"
#include "update/UpdateEventLog.h"
#include "update/UpdateManifest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>

#include <algorithm>
#include <cmath>

namespace RemoteUpdate {

namespace {

const QString kBusy = QStringLiteral("Updater is busy. Please wait for the current operation to finish.");

const char *stateName(int state)
{
    switch (state) {
    case RemoteUpdater::Checking:
        return "Checking";
    case RemoteUpdater::Downloading:
        return "Downloading";
    // Idle would land here too, but the one caller has already returned for it.
    default:
        return "LaunchingInstaller";
    }
}

QString downloadCeilingText(qint64 limit, bool announced)
{
    return announced ? QStringLiteral("Download is larger than %1 bytes").arg(limit)
                     : QStringLiteral("Download without Content-Length is larger than %1 bytes").arg(limit);
}

// The manifest's SHA-256 text as raw bytes: blanks and a leading "0x"
// dropped, any letter case; empty when it is no SHA-256.
QByteArray expectedDigest(const QString &text)
{
    QString hex = text;
    hex.remove(QLatin1Char(' '));
    if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        hex.remove(0, 2);
    hex = hex.toLower();
    const QByteArray digest = QByteArray::fromHex(hex.toLatin1());
    // fromHex skips characters that are no hex digits, so the length alone proves nothing.
    // Encoding the bytes again shows the loss: 64 characters with a "g" among them do not come
    // back as the same text.
    if (hex.size() != 64 || QString::fromLatin1(digest.toHex()) != hex)
        return {};
    return digest;
}

} // namespace

RemoteUpdater::RemoteUpdater(QObject *parent)
    : RemoteUpdater(UpdaterTimings{}, parent)
{
}

// A null clock selects the system clock. One passed in is kept as a pointer and handed to each
// download's diagnostics, so it must outlive them and this object.
RemoteUpdater::RemoteUpdater(const UpdaterTimings &timings, QObject *parent, const Platform::MonotonicClock *clock)
    : QObject(parent)
    , currentVersion(QCoreApplication::applicationVersion())
    , installerArguments(defaultInstallerArguments())
    , timings(timings)
    , clock(clock ? clock : &Platform::MonotonicClock::system())
{
    qRegisterMetaType<RemoteUpdate::UpdateInfo>();
    // Fires once per start; a deadline is extended only by starting the timer again.
    operationTimer.setSingleShot(true);
    connect(&operationTimer, &QTimer::timeout, this, &RemoteUpdater::onOperationTimeout);
}

RemoteUpdater::~RemoteUpdater()
{
    abortCheck();
    abortDownload();
    // Needed besides abortDownload, which returns early when there is no reply. That is the case
    // while the file is still committing after the transfer has finished.
    discardDownloadFile();
}

void RemoteUpdater::setManifestUrl(const QUrl &url) { manifestUrl = url; }
// Governs both the manifest and the installer address. It is read at the start of each request, so
// a change also affects a retry that is already scheduled.
void RemoteUpdater::setAllowInsecureHttp(bool allow) { allowInsecureHttp = allow; }
void RemoteUpdater::setRequireManifestSignature(bool require) { requireManifestSignature = require; }
void RemoteUpdater::setTrustedManifestPublicKeyPem(const QByteArray &pem) { trustedManifestPublicKeyPem = pem; }
void RemoteUpdater::setRequestSigningKey(const QByteArray &key) { requestSigningKey = key; }

QString RemoteUpdater::runnerPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Brimvester");
}

// ---- shared machinery -------------------------------------------------------

bool RemoteUpdater::recoverStaleBusyState()
{
    if (state == Idle)
        return true;
    // A reply or a file means that the operation still runs; the file alone counts during the
    // commit. After a hand-off state is LaunchingInstaller and none of the three is set, so a
    // later check or download can start if the program has not quit.
    if (checkReply || downloadReply || downloadFile)
        return false;
    qWarning().noquote() << QStringLiteral("[Update] stale busy state recovered from %1 to Idle")
                                .arg(QLatin1String(stateName(state)));
    state = Idle;
    operationTimer.stop();
    return true;
}

void RemoteUpdater::restartOperationTimer()
{
    // A timeout of zero or less starts no timer. For a check the time covers the whole request, as
    // nothing starts the timer again; for a download it is an idle limit, which
    // onDownloadReadyRead renews.
    int ms = 0;
    if (state == Checking)
        ms = timings.checkTimeoutMs;
    else if (state == Downloading)
        ms = timings.downloadIdleTimeoutMs;
    if (ms > 0)
        operationTimer.start(ms);
}

void RemoteUpdater::onOperationTimeout()
{
    if (state == Checking)
        onCheckTimeout();
    else if (state == Downloading)
        onDownloadTimeout();
}

bool RemoteUpdater::scheduleRetry(std::function<void()> retry, int &counter, const QString &kind,
                                  const QString &reason)
{
    // counter holds the retries already scheduled. With maxRetries at 3 it climbs from 0 to 3, and
    // the fourth failure returns false. The caller then reports the failure and sets the counter
    // back to 0.
    const int n = counter;
    if (n >= timings.maxRetries)
        return false;
    counter = n + 1;
    // The delay doubles each time: a base of 1000 ms gives 1000, 2000, 4000. The shift stops at
    // 30, which keeps a base within int range below 2^61 and so inside qint64; the outer limit
    // then makes the result fit the int that singleShot takes.
    const qint64 delay = std::min<qint64>(qint64(timings.retryBaseDelayMs) << std::min(std::max(n, 0), 30),
                                          2147483647LL);
    const bool download = kind != QLatin1String("check");
    if (download) {
        logUpdateEvent(QStringLiteral("download_diagnostic_retry"),
                       {{QStringLiteral("marker"), QLatin1String(DownloadDiagnostics::kObjectName)},
                        {QStringLiteral("reason"), reason},
                        {QStringLiteral("nextAttempt"), n + 2},
                        {QStringLiteral("maxRetries"), timings.maxRetries},
                        {QStringLiteral("delayMs"), delay}});
    }
    // With this object as context the retry is dropped if the updater is destroyed before the
    // delay ends.
    QTimer::singleShot(int(delay), this, std::move(retry));
    // One pass, so a "%2" inside the reason stays as it is.
    const QString message = QStringLiteral("%1 \u2014 retrying %2 in %3 ms (%4/%5).")
                                .arg(reason, download ? QStringLiteral("download") : QStringLiteral("update check"),
                                     QString::number(delay), QString::number(n + 1),
                                     QString::number(timings.maxRetries));
    if (download)
        emit downloadRetrying(message);
    else
        emit checkRetrying(message);
    return true;
}

void RemoteUpdater::abortCheck()
{
    QNetworkReply *reply = checkReply.data();
    // abort() makes a running reply emit finished. Clearing the member and disconnecting first
    // keep onManifestFinished from handling a cancelled request as a result.
    checkReply.clear();
    if (!reply)
        return;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    // Deferred, because onManifestProgress gets here from inside one of the reply's own signals.
    reply->deleteLater();
}

void RemoteUpdater::abortDownload()
{
    QNetworkReply *reply = downloadReply.data();
    downloadReply.clear();
    if (!reply)
        return;
    // Cuts only the connections to this object; those to other receivers of the reply's signals
    // stay.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
    discardDownloadFile();
}

void RemoteUpdater::discardDownloadFile()
{
    // Makes repeated calls harmless: failDownloadWrite, for one, calls this after abortDownload
    // may already have done so.
    if (!downloadFile)
        return;
    // Cancels on its worker and waits for nothing; later, as this may run
    // inside one of the file's own signals.
    downloadFile->disconnect(this);
    downloadFile->cancel();
    downloadFile->deleteLater();
    downloadFile = nullptr;
    downloadFilePath.clear();
    expectedSha256.clear();
}

QString RemoteUpdater::userAgent() const
{
    const QString name = QCoreApplication::applicationName().trimmed();
    const QString version = QCoreApplication::applicationVersion().trimmed();
    // "App" and "1.2" give "App/1.2 (RemoteUpdate)". Blank values count as missing, and the last
    // fallback ensures that the header is not empty.
    if (!name.isEmpty() && !version.isEmpty())
        return QStringLiteral("%1/%2 (RemoteUpdate)").arg(name, version);
    if (!name.isEmpty())
        return name;
    if (!version.isEmpty())
        return QStringLiteral("RemoteUpdate/%1").arg(version);
    return QStringLiteral("RemoteUpdate");
}

// ---- update check -----------------------------------------------------------

void RemoteUpdater::checkForUpdates()
{
    // Also the entry point of a scheduled retry, so checkRetryCount is not reset here; refuse and
    // the final outcomes of a check do that.
    recoverStaleBusyState();
    if (state != Idle) {
        emit checkFailed(kBusy);
        emit checkFinished();
        return;
    }
    const auto refuse = [this](const char *text) {
        checkRetryCount = 0;
        emit checkFailed(QString::fromLatin1(text));
        emit checkFinished();
    };
    if (manifestUrl.isEmpty() || !manifestUrl.isValid())
        return refuse("Manifest URL is not set or invalid");
    const QString scheme = manifestUrl.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return refuse("Manifest URL must use http:// or https://");
    if (scheme == QLatin1String("http") && !allowInsecureHttp)
        return refuse("Manifest URL must use https:// (HTTP is disabled)");

    abortCheck();
    state = Checking;
    emit checkStarted();
    logUpdateEvent(QStringLiteral("check_start"), {{QStringLiteral("manifestUrl"), manifestUrl.toString()}});

    QNetworkRequest request(manifestUrl);
    // Taken once and used for both the header and the sign, which have to agree on it.
    const QString timestamp = QString::number(QDateTime::currentSecsSinceEpoch());
    const QString lang = currentLanguageCode();
    // The service's own scheme: HMAC-SHA1 of key + timestamp under the key;
    // without a key the header goes out empty.
    const QString key = QString::fromUtf8(requestSigningKey);
    const QString sign = key.isEmpty() ? QString() : EarphoneApi::ApiManager::HmacSHA1(key + timestamp, key);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("timestamp", timestamp.toUtf8());
    request.setRawHeader("lang", lang.toUtf8());
    // A null value would drop the header; without a key it goes out empty.
    request.setRawHeader("sign", sign.isEmpty() ? QByteArray("") : sign.toUtf8());
    // Follows redirects but not from https down to http, so a redirect cannot undo the scheme
    // check above.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // One byte over the ceiling still reaches onManifestProgress, which
    // names the ceiling.
    request.setAttribute(BoundedNetworkAccessManager::MaxBodyBytesAttribute, timings.maxManifestBytes + 1);

    qInfo().noquote() << QStringLiteral("[Update][Request] method=POST url=%1").arg(manifestUrl.toString());
    qInfo().noquote() << QStringLiteral("[Update][Request] header User-Agent=%1").arg(userAgent());
    qInfo().noquote() << "[Update][Request] header Content-Type=application/x-www-form-urlencoded";
    qInfo().noquote() << QStringLiteral("[Update][Request] header timestamp=%1").arg(timestamp);
    qInfo().noquote() << QStringLiteral("[Update][Request] header lang=%1").arg(lang);
    qInfo().noquote() << QStringLiteral("[Update][Request] header sign=%1").arg(sign);
    qInfo().noquote() << "[Update][Request] body=<empty>";

    QNetworkReply *reply = networkManager.post(request, QByteArray());
    checkReply = reply;
    // Must come after state is set, since the timeout is chosen by it.
    restartOperationTimer();
    connect(reply, &QNetworkReply::downloadProgress, this, &RemoteUpdater::onManifestProgress);
    connect(reply, &QNetworkReply::finished, this, &RemoteUpdater::onManifestFinished);
}

void RemoteUpdater::onManifestProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // An announced length over the limit ends the check before the body has arrived. An unknown
    // length is -1 and passes, which leaves the bytes received to decide.
    if (!checkReply || (bytesReceived <= timings.maxManifestBytes && bytesTotal <= timings.maxManifestBytes))
        return;
    abortCheck();
    operationTimer.stop();
    failCheck(QStringLiteral("Manifest response is larger than %1 bytes").arg(timings.maxManifestBytes),
              QStringLiteral("manifest_too_large"));
}

void RemoteUpdater::failCheck(const QString &message, const QString &reason, const QJsonObject &extra)
{
    // These failures are final: unlike network errors and timeouts they schedule no retry.
    QJsonObject fields = extra;
    fields.insert(QStringLiteral("reason"), reason);
    logUpdateEvent(QStringLiteral("check_fail"), fields);
    emit checkFailed(message);
    emit checkFinished();
    state = Idle;
    checkRetryCount = 0;
}

void RemoteUpdater::onManifestFinished()
{
    QNetworkReply *reply = checkReply.data();
    // Cleared first, so that nothing called from here takes the finished reply for a running one.
    checkReply.clear();
    if (!reply)
        return;
    const QNetworkReply::NetworkError code = reply->error();
    const QString errorText = reply->errorString();
    const QByteArray body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const auto headers = reply->rawHeaderPairs();
    reply->deleteLater();
    operationTimer.stop();

    qInfo().noquote() << QStringLiteral("[Update][Response] status=%1 reason=%2 netError=%3 errorString=%4")
                             .arg(status)
                             .arg(reasonPhrase)
                             .arg(int(code))
                             .arg(errorText);
    for (const auto &h : headers)
        qInfo().noquote() << QStringLiteral("[Update][Response] header %1=%2")
                                 .arg(QString::fromUtf8(h.first), QString::fromUtf8(h.second));
    qInfo().noquote() << "[Update][Response] body=" + QString::fromUtf8(body);

    if (code != QNetworkReply::NoError) {
        // The retry runs checkForUpdates, which refuses to start while state is not Idle.
        state = Idle;
        if (scheduleRetry([this] { checkForUpdates(); }, checkRetryCount, QStringLiteral("check"), errorText)) {
            // checkFinished ends each attempt, while checkFailed is held back until no retry is
            // left. A listener may therefore see several checkFinished signals for one user
            // request.
            emit checkFinished();
            return;
        }
        emit checkFailed(errorText);
        logUpdateEvent(QStringLiteral("check_fail"),
                       {{QStringLiteral("reason"), errorText}, {QStringLiteral("networkError"), int(code)}});
        emit checkFinished();
        checkRetryCount = 0;
        return;
    }

    // Covers a body over the limit that finished without a progress signal having stopped it.
    if (body.size() > timings.maxManifestBytes)
        return failCheck(QStringLiteral("Manifest response is larger than %1 bytes").arg(timings.maxManifestBytes),
                         QStringLiteral("manifest_too_large"));
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // A top-level array is valid JSON but is refused here as well.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString description = parseError.errorString();
        return failCheck(QStringLiteral("Invalid manifest JSON: %1").arg(description), description);
    }
    QJsonObject manifest = doc.object();
    const QJsonValue data = manifest.value(QStringLiteral("data"));
    // An object under "data" marks the outer object as an API envelope; otherwise the outer object
    // is itself the manifest and errorCode is not looked at.
    // {"errorCode":7,"message":"x","data":{}} fails with "Update API errorCode=7, message=x". A
    // missing, non-numeric or fractional errorCode counts as 0, which is no error.
    if (data.isObject()) {
        const QJsonValue codeValue = manifest.value(QStringLiteral("errorCode"));
        const double raw = codeValue.isDouble() ? codeValue.toDouble() : 0.0;
        // Range first: converting a double outside qint64 is undefined.
        const bool integral = std::isfinite(raw) && std::trunc(raw) == raw && raw >= -9223372036854775808.0
            && raw < 9223372036854775808.0;
        const qint64 apiCode = integral ? qint64(raw) : 0;
        if (apiCode != 0) {
            const QJsonValue m = manifest.value(QStringLiteral("message"));
            return failCheck(QStringLiteral("Update API errorCode=%1, message=%2")
                                 .arg(apiCode)
                                 .arg(m.isString() ? m.toString() : QString()),
                             QStringLiteral("api_error"), {{QStringLiteral("errorCode"), apiCode}});
        }
        manifest = data.toObject();
    }

    QString error;
    const UpdateInfo info = parseUpdateInfo(normalizeManifestObject(manifest), &error);
    // Failure is told by the text alone, so error has to be empty before the parse.
    if (!error.isEmpty())
        return failCheck(error, error);
    // Comes before the version comparison, so a manifest that fails this check leads to no offer.
    if (!verifyManifestSignature(info, &error))
        return failCheck(QStringLiteral("Manifest signature validation failed: %1").arg(error), error);

    const bool newer = isNewerVersion(info.latestVersion, currentVersion);
    const bool below = info.isBelowMinSupported(currentVersion);
    // A version below the supported minimum gets an offer even if the manifest's latest version is
    // not newer, and the offer is then forced whatever the manifest's own force flag says.
    if (newer || below) {
        UpdateInfo offer = info;
        offer.belowMinSupported = below;
        offer.force = info.force || below;
        // Idle before the signal, so a slot on updateAvailable can call downloadAndInstall
        // directly without being refused as busy. Nothing after the signal touches state, which by
        // then may be Downloading.
        state = Idle;
        emit updateAvailable(offer);
        logUpdateEvent(QStringLiteral("check_update_available"),
                       {{QStringLiteral("latestVersion"), offer.latestVersion},
                        {QStringLiteral("force"), offer.force},
                        {QStringLiteral("belowMinSupported"), offer.belowMinSupported}});
        emit checkFinished();
        checkRetryCount = 0;
        return;
    }
    logUpdateEvent(QStringLiteral("check_up_to_date"), {});
    state = Idle;
    emit upToDate();
    emit checkFinished();
    checkRetryCount = 0;
}

void RemoteUpdater::onCheckTimeout()
{
    // Aborted first, so the reply cannot still deliver a result for an attempt that counts as
    // failed. The rest follows the network error branch of onManifestFinished.
    abortCheck();
    state = Idle;
    const QString reason = QStringLiteral("Update check timed out");
    if (scheduleRetry([this] { checkForUpdates(); }, checkRetryCount, QStringLiteral("check"), reason)) {
        emit checkFinished();
        return;
    }
    emit checkFailed(reason);
    logUpdateEvent(QStringLiteral("check_fail"), {{QStringLiteral("reason"), reason}});
    emit checkFinished();
    checkRetryCount = 0;
}

bool RemoteUpdater::verifyManifestSignature(const UpdateInfo &info, QString *error) const
{
    const auto fail = [error](const char *text) {
        if (error)
            *error = QString::fromLatin1(text);
        return false;
    };
    // requireManifestSignature matters only for a missing signature. One that is present is
    // checked in either mode, and without a configured key it fails.
    if (info.signature.trimmed().isEmpty()) {
        if (!requireManifestSignature) {
            if (error)
                error->clear();
            return true;
        }
        return fail("Manifest signature is missing");
    }
    if (trustedManifestPublicKeyPem.trimmed().isEmpty())
        return fail("Trusted manifest public key is not configured. Ship public.pem with the app, set env "
                    "REMOTEUPDATE_PUBLIC_PEM_PATH to its full path, or call setTrustedManifestPublicKeyPem() "
                    "before checkForUpdates().");
    // Decoded without trimming, so blanks around the text make the strict decoder fail.
    const QByteArray signature = decodeSignatureBase64(info.signature.toUtf8());
    if (signature.isEmpty())
        return fail("Manifest signature is not valid base64");
    // The signature covers the text that manifestSigningText builds from the parsed fields, not
    // the JSON as received. Changing how that text is built would invalidate signatures made for
    // the old form.
    return verifyRsaSha256Signature(trustedManifestPublicKeyPem, manifestSigningText(info), signature, error);
}

// ---- download, hash check and hand-off ----------------------------------------

void RemoteUpdater::downloadAndInstall(const UpdateInfo &info)
{
    recoverStaleBusyState();
    if (state != Idle) {
        emit downloadFailed(kBusy);
        return;
    }
    // Kept for the retries, which call this method with pendingUpdate itself. info may therefore
    // refer to this very member, and the assignment is then one to itself.
    pendingUpdate = info;
    const auto refuse = [this](const QString &text) {
        downloadRetryCount = 0;
        emit downloadFailed(text);
    };
    if (info.downloadUrl.isEmpty())
        return refuse(QStringLiteral("downloadUrl is empty"));
    if (info.sha256.isEmpty())
        return refuse(QStringLiteral("sha256 is required for downloadAndInstall"));
    const QUrl url(info.downloadUrl, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return refuse(QStringLiteral("downloadUrl is not a valid URL"));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return refuse(QStringLiteral("downloadUrl must use http:// or https://"));
    if (scheme == QLatin1String("http") && !allowInsecureHttp)
        return refuse(QStringLiteral("downloadUrl must use https:// (HTTP is disabled)"));

    abortDownload();
    discardDownloadFile();
    // Must follow the discard, which clears this member when it drops a file.
    expectedSha256 = info.sha256;

    QString error;
    const QString fileName = installerFileName(url, &error);
    if (fileName.isEmpty())
        return refuse(error);
    // Only the last suffix of the decoded name counts: "SETUP.EXE" passes and "setup.exe.zip" does
    // not. A query string plays no part, as the name comes from the path.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix != QLatin1String("exe") && suffix != QLatin1String("msi"))
        return refuse(QStringLiteral("Only .exe or .msi installers are allowed"));
    // Done before the file is opened, so nothing is written to a folder that was refused. The
    // detailed cause goes to the log and the signal carries a general text.
    if (!preparePrivateDownloadDirectory(&error)) {
        qWarning().noquote() << "[Update] download folder refused:" << error;
        return refuse(QStringLiteral("Failed to create download directory"));
    }
    const QString folder = downloadDirectory();
    const QString path = QDir(folder).filePath(fileName);
    if (!isDirectlyInside(folder, path))
        return refuse(QStringLiteral("downloadUrl does not name a valid installer file"));

    downloadFilePath = path;
    downloadFile = new StreamedBodyFile(path, this);
    downloadFile->addPermissionsOnCommit(QFile::ExeOwner); // started as a program; only its owner may run it
    downloadBytesWritten = 0;
    // Stays -1 until the reply reports a length; the progress lambda below passes it on as the
    // total.
    downloadBytesTotal = -1;
    QString why;
    if (!downloadFile->open(&why)) {
        discardDownloadFile();
        return refuse(QStringLiteral("Failed to open %1: %2").arg(path, why));
    }
    // The hash progress follows the bytes written to the file, measured against the total that the
    // reply last reported.
    connect(downloadFile, &StreamedBodyFile::progressed, this,
            [this](qint64 written) {
                downloadBytesWritten = written;
                emit hashVerificationProgress(written, downloadBytesTotal);
            });
    connect(downloadFile, &StreamedBodyFile::committed, this, &RemoteUpdater::onDownloadCommitted);
    connect(downloadFile, &StreamedBodyFile::failed, this, &RemoteUpdater::onDownloadFileFailed);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(BoundedNetworkAccessManager::MaxBodyBytesAttribute, timings.maxDownloadBytes + 1);
    // The installer's own deadline: the manager's is the manifest's.
    request.setAttribute(BoundedNetworkAccessManager::TransferKindAttribute, int(TransferKind::Installer));
    QNetworkReply *reply = networkManager.get(request);
    downloadReply = reply;
    // From here the reply feeds the file itself; no method of this class reads the body.
    if (auto *bounded = qobject_cast<BoundedHttpReply *>(reply))
        bounded->streamBodyTo(downloadFile);
    // Numbered from 1: with three retries allowed the first request is attempt 1 of 4. No pointer
    // is kept, as the object lives and dies with the reply.
    new DownloadDiagnostics(reply, downloadRetryCount + 1, timings.maxRetries + 1, timings.downloadIdleTimeoutMs,
                            {timings.diagnosticsSampleMs, timings.diagnosticsStallMs}, *clock);

    // Set only when no refusal can follow, so refuse has no state to undo.
    state = Downloading;
    emit downloadStarted();
    logUpdateEvent(QStringLiteral("download_start"), {{QStringLiteral("url"), info.downloadUrl},
                                                      {QStringLiteral("latestVersion"), info.latestVersion}});
    restartOperationTimer();

    connect(reply, &QNetworkReply::downloadProgress, this, &RemoteUpdater::onDownloadProgress);
    connect(reply, &QNetworkReply::readyRead, this, &RemoteUpdater::onDownloadReadyRead);
    connect(reply, &QNetworkReply::finished, this, &RemoteUpdater::onDownloadFinished);
}

void RemoteUpdater::failDownloadWrite(const QString &message)
{
    // Ends the download without a retry. All members are reset before the signal goes out, so a
    // slot may start a new download from it.
    operationTimer.stop();
    state = Idle;
    abortDownload();
    discardDownloadFile();
    downloadRetryCount = 0;
    emit downloadFailed(message);
}

// The body is already on its way to the file: readyRead only shows that
// the peer is not silent.
void RemoteUpdater::onDownloadReadyRead()
{
    if (!downloadReply || !downloadFile)
        return;
    // Each arrival grants the full idle time again. With 30000 ms a slow transfer can go on for as
    // long as no gap between arrivals reaches 30 seconds; this timer sets no limit to the total.
    if (state == Downloading && timings.downloadIdleTimeoutMs > 0)
        operationTimer.start(timings.downloadIdleTimeoutMs);
}

// The reply announces its length before any byte of the body, so a length
// past the ceiling is refused before anything is written.
void RemoteUpdater::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (!downloadReply)
        return;
    downloadBytesTotal = bytesTotal;
    emit downloadProgress(bytesReceived, bytesTotal);
    // The signal runs slots that may have ended this download, so the reply is tested again before
    // the limits are applied.
    if (!downloadReply)
        return;
    // A server that sends more than it announced is not sending the file
    // the manifest describes; stop before it fills the disk.
    if (bytesTotal >= 0 && bytesReceived > bytesTotal)
        return failDownloadWrite(QStringLiteral("Download is larger than the announced Content-Length"));
    // bytesTotal is -1 without an announced length, and then only the bytes received can pass the
    // limit. With a limit of 100, an announced 150 is refused at its first report, and an
    // unannounced body once more than 100 bytes have come in.
    if (bytesTotal > timings.maxDownloadBytes || bytesReceived > timings.maxDownloadBytes)
        return failDownloadWrite(downloadCeilingText(timings.maxDownloadBytes, bytesTotal >= 0));
}

void RemoteUpdater::onDownloadFinished()
{
    QNetworkReply *reply = downloadReply.data();
    downloadReply.clear();
    if (!reply)
        return;
    const QNetworkReply::NetworkError code = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();
    // No idle timeout applies from here on. After a good transfer state stays Downloading until
    // the file reports committed or failed.
    operationTimer.stop();

    if (!downloadFile) {
        emit downloadFailed(QStringLiteral("Internal error: download file handle missing"));
        state = Idle;
        return;
    }
    if (code != QNetworkReply::NoError) {
        // The partial file is given up, so a retry asks for the whole body again.
        discardDownloadFile();
        state = Idle;
        if (scheduleRetry([this] { downloadAndInstall(pendingUpdate); }, downloadRetryCount,
                          QStringLiteral("download"), errorText))
            return;
        emit downloadFailed(errorText);
        logUpdateEvent(QStringLiteral("download_fail"),
                       {{QStringLiteral("reason"), errorText}, {QStringLiteral("networkError"), int(code)}});
        downloadRetryCount = 0;
        return;
    }
    // The last writes, the digest check and the commit run on the file's
    // worker; the target is replaced only when the digest matched (a text
    // that is no SHA-256 matches nothing).
    downloadFile->commit(expectedDigest(expectedSha256));
}

void RemoteUpdater::onDownloadCommitted(const QString &path)
{
    if (!downloadFile)
        return;
    // Released here and not through discardDownloadFile, which would cancel a file that is already
    // in place.
    downloadFile->deleteLater();
    downloadFile = nullptr;
    downloadFilePath.clear();
    expectedSha256.clear();
    // The bytes written serve as the total too, so the progress ends at its maximum even if no
    // length was announced.
    emit hashVerificationProgress(downloadBytesWritten, downloadBytesWritten);
    emit downloadFinished(path);
    handOff(path);
}

void RemoteUpdater::onDownloadFileFailed(StreamedBodyFile::Failure failure, const QString &error)
{
    // Copied now, because discardDownloadFile clears the member before the log needs it.
    const QString path = downloadFilePath;
    operationTimer.stop();
    // After a write failure the transfer may still be running and has to be stopped; after a
    // digest or commit failure the reply is already gone. None of the three failures is retried.
    abortDownload();
    discardDownloadFile();
    state = Idle;
    downloadRetryCount = 0;
    switch (failure) {
    case StreamedBodyFile::Failure::Write:
        emit downloadFailed(QStringLiteral("Failed to write download to disk: %1").arg(error));
        return;
    case StreamedBodyFile::Failure::Digest:
        emit hashVerificationFailed(QStringLiteral("SHA-256 mismatch. The file was deleted for safety."));
        logUpdateEvent(QStringLiteral("hash_verification_fail"), {{QStringLiteral("filePath"), path}});
        return;
    case StreamedBodyFile::Failure::Commit:
        emit downloadFailed(QStringLiteral("Failed to finalize download: %1").arg(error));
        logUpdateEvent(QStringLiteral("download_fail"), {{QStringLiteral("reason"), error}});
        return;
    }
}

void RemoteUpdater::onDownloadTimeout()
{
    if (downloadReply) {
        // Logged ahead of abortDownload, which releases the reply and with it this child object.
        const auto diagnostics = downloadReply->findChild<DownloadDiagnostics *>(
            QLatin1String(DownloadDiagnostics::kObjectName), Qt::FindDirectChildrenOnly);
        if (diagnostics)
            diagnostics->logEvent(QStringLiteral("timeout"));
    }
    abortDownload();
    state = Idle;
    const QString reason = QStringLiteral("Installer download timed out");
    if (scheduleRetry([this] { downloadAndInstall(pendingUpdate); }, downloadRetryCount, QStringLiteral("download"),
                      reason))
        return;
    emit downloadFailed(reason);
    logUpdateEvent(QStringLiteral("download_fail"), {{QStringLiteral("reason"), reason}});
    downloadRetryCount = 0;
}

void RemoteUpdater::handOff(const QString &installerPath)
{
    const QString runner = runnerPath();
    const bool runnerMode = QFileInfo(runner).isFile();
    const QStringList installerArgs = installerArgumentsWithInstallDir(installerArguments);
    QString program = installerPath;
    QStringList arguments = installerArgs;
    // With the runner present, it is started in place of the installer and gets the process id to
    // wait for, the installer's path and the receipt path. Without it the installer is started
    // directly, and no receipt path is passed to it.
    if (runnerMode) {
        program = runner;
        // The installer's arguments travel as one argument joined by the character 0x1F. A folder
        // with blanks in "/DIR=" therefore stays whole, and the receiver has to split at that same
        // character.
        arguments = {QStringLiteral("--wait-pid"), QString::number(QCoreApplication::applicationPid()),
                     QStringLiteral("--installer"), installerPath,
                     QStringLiteral("--workdir"), QFileInfo(installerPath).absolutePath(),
                     QStringLiteral("--args"), installerArgs.join(QChar(0x1F)),
                     QStringLiteral("--receipt"), InstallReceiptReader::defaultPath()};
    }
    // Success means only that the process was started, not that the installation worked.
    if (QProcess::startDetached(program, arguments, QString())) {
        state = LaunchingInstaller;
        downloadRetryCount = 0;
        emit installerStarted(program, arguments);
        logUpdateEvent(QStringLiteral("installer_launcher_started"),
                       {{QStringLiteral("program"), program}, {QStringLiteral("runnerMode"), runnerMode}});
        // Deferred to the next turn of the event loop, so the current handler and the file's
        // signal behind it have returned before the program is asked to quit.
        QTimer::singleShot(0, this, [this] { emit requestApplicationQuit(); });
        return;
    }
    // The downloaded installer stays on disk, and its path is in the message so that the user can
    // start it by hand.
    emit installerLaunchFailed(
        QStringLiteral("Failed to start installer workflow. You can run it manually:\n%1").arg(installerPath));
    logUpdateEvent(QStringLiteral("installer_launch_fail"), {{QStringLiteral("program"), program}});
    state = Idle;
    downloadRetryCount = 0;
}

} // namespace RemoteUpdate
