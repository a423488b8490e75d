/*
 * Builds, signs and posts requests to the service and turns the finished replies into results. The
 * post methods check the base address, let buildRequest add the headers, and arm each reply with a
 * time limit and a size limit. When a reply has finished, takeReply sorts it into too large,
 * network failure or a parsed envelope, and finishFailure announces the network failures. The
 * public fields for keys, token and language are read when a request is built, so they must be set
 * beforehand.
 */
#include "api/ApiManager.h"

#include "api/ApiDefaults.h"
#include "api/ApiMetaTypes.h"
#include "net/BoundedNetworkAccessManager.h"
#include "platform/BoundedFileReader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcApi, "kavro.api")

namespace EarphoneApi {

namespace {

// Marks a reply that was aborted for its size, so takeReply can tell this from other aborted
// requests.
const char kTooLargeProperty[] = "kavroReplyTooLarge";

QByteArray formEncode(const FormFields &fields)
{
    // Every byte outside the unreserved set is percent-encoded, "+" included,
    // so a form parser on the other side reads back exactly what was given.
    QByteArray body;
    for (const auto &f : fields) {
        if (!body.isEmpty())
            body += '&';
        // Encoding both halves keeps "&" and "=" inside a value from splitting the field: a value
        // "x+y&z" is sent as x%2By%26z.
        body += QUrl::toPercentEncoding(f.first) + '=' + QUrl::toPercentEncoding(f.second);
    }
    return body;
}

// The envelope's "errorCode": a whole number, or a decimal text of one;
// null counts as absent.
bool readErrorCode(const QJsonValue &v, int *code)
{
    // An envelope without a code is read as code 0.
    if (v.isUndefined() || v.isNull()) {
        *code = 0;
        return true;
    }
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        const qlonglong n = v.toString().trimmed().toLongLong(&ok, 10);
        if (!ok)
            return false;
        d = double(n);
    } else {
        return false;
    }
    // The range is checked before the cast because converting an out-of-range double to int is
    // undefined. 1003.0 passes; 1003.5 and 3000000000 are refused.
    if (!std::isfinite(d) || std::trunc(d) != d || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return false;
    *code = int(d);
    return true;
}

} // namespace

// The network manager is a child of this object and goes with it. The values set here are defaults
// that ApiFactory::configure may overwrite.
ApiManager::ApiManager(QObject *parent)
    : QObject(parent)
    , tokenRequiredPaths(defaultTokenRequiredPaths())
    , m_network(new BoundedNetworkAccessManager(TransferKind::ServiceCall, this))
    , m_baseUrl(ApiDefaults::baseUrl())
{
    registerApiMetaTypes();
    defaultTimeoutMs = timings.defaultTimeoutMs;
    language = ApiDefaults::language();
    defaultAreaCode = ApiDefaults::areaCode();
}

// Paths are relative and have no leading slash, because buildRequest compares them exactly with
// the path it cuts out of the URL. One written as "/home/user/logout" would never match.
QStringList ApiManager::defaultTokenRequiredPaths()
{
    return {
        QStringLiteral("home/user/getOtherinfo"),  QStringLiteral("home/user/editUserinfo"),
        QStringLiteral("home/user/editPassword"),  QStringLiteral("home/user/editAccount"),
        QStringLiteral("home/user/logout"),        QStringLiteral("home/user/logoff"),
        QStringLiteral("home/system/picUpload"),   QStringLiteral("home/cloud/soundcateList"),
        QStringLiteral("home/cloud/saveCloud"),    QStringLiteral("home/cloud/cloudList"),
        QStringLiteral("home/cloud/cloudOperate"), QStringLiteral("home/cloud/downloadList"),
        QStringLiteral("home/cloud/downloadDel"),  QStringLiteral("home/cloud/cloudDel"),
        QStringLiteral("home/cloud/gameType"),
    };
}

// Adds the missing slash at the end, but leaves an empty address empty: a lone "/" would get past
// ensureBaseUrl.
void ApiManager::setBaseUrl(const QString &url)
{
    m_baseUrl = url;
    if (!m_baseUrl.isEmpty() && !m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl += QLatin1Char('/');
}

// Also copes with a base that was not set through setBaseUrl. `path` is expected without a leading
// slash, otherwise the URL has two.
QString ApiManager::fullUrl(const QString &path) const
{
    return m_baseUrl.endsWith(QLatin1Char('/')) ? m_baseUrl + path : m_baseUrl + QLatin1Char('/') + path;
}

QNetworkRequest ApiManager::buildRequest(const QString &url, const QString &base) const
{
    QNetworkRequest request{QUrl(url)};
    // One timestamp serves both the header and the signature. Reading the clock twice could give
    // two different seconds, and the signature would not fit the header.
    const QString timestamp = QString::number(QDateTime::currentSecsSinceEpoch());
    QString path = url;
    // Recovers the relative path for signing and for the token check: with base "B/", the URL
    // "B/home/user/logout" gives "home/user/logout". If the base does not match, the whole URL is
    // used as the path, and it finds no entry in the token list.
    if (!base.isEmpty() && url.startsWith(base)) {
        path = url.mid(base.size());
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
    }
    request.setRawHeader("timestamp", timestamp.toUtf8());
    QByteArray sign = computeSign(path, timestamp).toUtf8();
    if (sign.isNull())
        sign = QByteArrayLiteral(""); // a null value would drop the header
    request.setRawHeader("sign", sign);
    request.setRawHeader("lang", language.toUtf8());
    // The session token goes out only to the listed paths, so other requests do not carry it.
    if (!token.isEmpty() && tokenRequiredPaths.contains(path))
        request.setRawHeader("token", token.toUtf8());
    // A default; send() and postMultipart() set the caller's own limit afterwards.
    request.setTransferTimeout(defaultTimeoutMs);
    if (timings.maxReplyBytes > 0)
        request.setAttribute(BoundedNetworkAccessManager::MaxBodyBytesAttribute, timings.maxReplyBytes);
    return request;
}

// The schemes differ in what they cover. HmacSha1 signs path and timestamp, KeyPlusTimestampHmac
// signs the key and timestamp without the path, and Md5Timestamp hashes the timestamp alone.
// CustomFormula falls back to that last form when it has no key. An empty result still leads to an
// empty "sign" header, since buildRequest handles the null value.
QString ApiManager::computeSign(const QString &path, const QString &timestamp) const
{
    switch (signAlgorithm) {
    case SignAlgorithm::HmacSha1:
        return HmacSHA1(path + timestamp, signingKey);
    case SignAlgorithm::KeyPlusTimestampHmac:
        return HmacSHA1(signingKey + timestamp, signingKey);
    case SignAlgorithm::Md5Timestamp:
        return md5Hex(timestamp);
    case SignAlgorithm::CustomFormula:
        return customSignKey.isEmpty() ? md5Hex(timestamp) : md5Hex(path + timestamp + customSignKey);
    case SignAlgorithm::FixedValue:
        return fixedSignValue.isEmpty() ? ApiDefaults::fixedSignValue() : fixedSignValue;
    case SignAlgorithm::None:
        return QString();
    }
    return QString();
}

// Returns 40 lower-case hex digits. Without a key it returns a null string, so the request is
// still sent, but with an empty signature.
QString ApiManager::HmacSHA1(const QString &message, const QString &key)
{
    if (key.isEmpty()) {
        qCWarning(lcApi) << "HmacSHA1: Key is empty!";
        return QString();
    }
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message.toUtf8(), key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString ApiManager::md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Failures found here get negative codes: -1 for an empty body, -2 for broken JSON, -3 for JSON of
// the wrong shape. apiErrorMessage has texts for these. Otherwise the service's own code is passed
// on.
ApiResult ApiManager::parseApiResult(const QByteArray &body)
{
    ApiResult r;
    if (body.isEmpty()) {
        r.errorCode = -1;
        r.message = QStringLiteral("Empty response");
        return r;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        r.errorCode = -2;
        r.message = QStringLiteral("JSON parse error: %1").arg(error.errorString());
        return r;
    }
    if (!doc.isObject()) {
        r.errorCode = -3;
        r.message = QStringLiteral("Invalid JSON response: not an object");
        return r;
    }
    const QJsonObject o = doc.object();
    if (!readErrorCode(o.value(QStringLiteral("errorCode")), &r.errorCode)) {
        // A code we cannot read must never pass for success.
        r.errorCode = -3;
        r.message = QStringLiteral("Invalid JSON response: errorCode is not a number");
        return r;
    }
    const QJsonValue message = o.value(QStringLiteral("message"));
    // A message of another type becomes empty text and does not spoil the result.
    r.message = message.isString() ? message.toString() : QString();
    r.data = o.value(QStringLiteral("data"));
    return r;
}

bool ApiManager::ensureBaseUrl() const
{
    if (m_baseUrl.isEmpty()) {
        qCCritical(lcApi) << "Base URL is not set! Call setBaseUrl() first.";
        return false;
    }
    return true;
}

// The request is taken by value so its time limit can be changed here. Qt describes the transfer
// timeout as time without progress, while the timer armed below limits the request as a whole;
// both get the same value.
QNetworkReply *ApiManager::send(const QString &path, QNetworkRequest request, int timeoutMs, const QByteArray &body)
{
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = m_network->post(request, body);
    armReplyTimeout(reply, path, timeoutMs);
    return reply;
}

// Returns null, with nothing sent, when there is no base address, so callers must check before
// connecting to the reply. A timeout of zero or less means the default.
QNetworkReply *ApiManager::postForm(const QString &path, const FormFields &fields, int timeoutMs)
{
    if (!ensureBaseUrl())
        return nullptr;
    const QString url = fullUrl(path);
    QNetworkRequest request = buildRequest(url, m_baseUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return send(path, request, timeoutMs > 0 ? timeoutMs : defaultTimeoutMs, formEncode(fields));
}

// Makes text fit for a quoted header parameter: a quote would end the value early and a line break
// would end the header line. "%" is escaped too, so an escape can be told from the original text.
// For example, a"b becomes a%22b; other UTF-8 bytes stay as they are.
QByteArray ApiManager::escapeDispositionParameter(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        // Plain char may be signed. Without the cast, UTF-8 bytes from 0x80 up would be negative,
        // pass the "< 0x20" test and be escaped.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '"' || c == '\\' || c == '%') {
            out += '%';
            // Padded to two digits, so a line feed becomes %0A and not %A.
            out += QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

QNetworkReply *ApiManager::postMultipart(const QString &path, const QMap<QString, QString> &fields, int timeoutMs)
{
    if (!ensureBaseUrl())
        return nullptr;
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // QMap iterates in key order, so the parts are sent sorted by field name.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArray("form-data; name=\"" + escapeDispositionParameter(it.key()) + "\""));
        part.setBody(it.value().toUtf8());
        multi->append(part);
    }
    const QString url = fullUrl(path);
    QNetworkRequest request = buildRequest(url, m_baseUrl);
    const int timeout = timeoutMs > 0 ? timeoutMs : defaultTimeoutMs;
    request.setTransferTimeout(timeout);
    QNetworkReply *reply = m_network->post(request, multi);
    // The multipart body must live until the upload is done. As a child of the reply it does, and
    // it is deleted with it.
    multi->setParent(reply);
    armReplyTimeout(reply, path, timeout);
    return reply;
}

QNetworkReply *ApiManager::postJson(const QString &path, const QJsonObject &body)
{
    if (!ensureBaseUrl())
        return nullptr;
    const QString url = fullUrl(path);
    QNetworkRequest request = buildRequest(url, m_baseUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return send(path, request, defaultTimeoutMs, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The file is read completely, up to kMaxUploadBytes, before a request is made. A file that cannot
// be read therefore gives null and a log entry, with no network traffic.
QNetworkReply *ApiManager::postMultipartFile(const QString &path, const QString &fieldName, const QString &filePath)
{
    if (!ensureBaseUrl())
        return nullptr;
    const QFileInfo info(filePath);
    const Platform::BoundedFileReader::Result file = Platform::BoundedFileReader(kMaxUploadBytes).read(filePath);
    if (!file) {
        qCWarning(lcApi) << "postMultipartFile:" << file.error;
        return nullptr;
    }
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=\"" + escapeDispositionParameter(fieldName) + "\"; filename=\""
                              + escapeDispositionParameter(info.fileName()) + "\""));
    // Looks at both name and content. If only the generic default type is found, the part goes out
    // without a content type.
    const QMimeType mime = QMimeDatabase().mimeTypeForFileNameAndData(info.fileName(), file.bytes);
    if (mime.isValid() && !mime.isDefault())
        part.setHeader(QNetworkRequest::ContentTypeHeader, mime.name().toUtf8());
    part.setBody(file.bytes);
    multi->append(part);

    const QString url = fullUrl(path);
    QNetworkRequest request = buildRequest(url, m_baseUrl);
    QNetworkReply *reply = m_network->post(request, multi);
    multi->setParent(reply);
    armReplyTimeout(reply, path, defaultTimeoutMs);
    return reply;
}

// Limits a reply in size and total time. A null reply is ignored.
void ApiManager::armReplyTimeout(QNetworkReply *reply, const QString &path, int timeoutMs)
{
    if (!reply)
        return;
    guardReplySize(reply);
    // A child of the reply, so it cannot outlive it.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(timeoutMs > 0 ? timeoutMs : defaultTimeoutMs);
    QPointer<QNetworkReply> guard(reply);
    connect(timer, &QTimer::timeout, this, [this, guard, path] {
        // The timeout may be delivered when the reply is already gone or finished; then there is
        // nothing to abort or report.
        if (!guard || !guard->isRunning())
            return;
        qCWarning(lcApi) << "Request timeout for endpoint:" << path;
        // Aborting also finishes the reply, so its usual finished handlers run as well;
        // requestTimeout is an additional signal and does not replace them.
        guard->abort();
        emit requestTimeout(path);
    });
    // Stops the clock as soon as the reply ends, so a completed request is not reported as late
    // while it waits to be deleted.
    connect(reply, &QNetworkReply::finished, timer, [timer] {
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

// Meant for slots of tokenInvalid: it tells whether the rejected request carried the token held
// now. If a request left with token A and B has been set since, the answer is false, and the
// verdict does not concern B. Outside such a signal, or for a request without a token, it is true.
// m_answeredRequest is set only during the emission, so a queued slot runs too late to use it.
bool ApiManager::answersHeldSession() const
{
    if (!m_answeredRequest)
        return true;
    const QByteArray carried = m_answeredRequest->request().rawHeader("token");
    return carried.isEmpty() || carried == token.toUtf8();
}

void ApiManager::guardReplySize(QNetworkReply *reply)
{
    const qint64 limit = timings.maxReplyBytes;
    if (limit <= 0)
        return;
    // `total` is -1 while the length is unknown, so the received bytes are checked too; a declared
    // length over the limit ends the transfer early.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
        if ((received > limit || total > limit) && reply->isRunning()) {
            // Set before abort(), because aborting can run the finished handlers at once and
            // takeReply reads this mark there.
            reply->setProperty(kTooLargeProperty, true);
            reply->abort();
        }
    });
}

// Expects a finished reply and takes over its deletion. The checks are ordered: the size mark
// comes before the error test, because an abort leaves a network error behind that would hide the
// real cause. With an error set, the body is not read. With acceptEmptyBody, a blank body returns
// the untouched default outcome.
ApiManager::ReplyOutcome ApiManager::takeReply(QNetworkReply *reply, bool acceptEmptyBody, bool raiseTokenInvalid)
{
    ReplyOutcome o;
    // The deletion waits for the event loop, so the reply stays usable for the rest of this
    // function and in directly connected slots.
    reply->deleteLater();
    if (reply->property(kTooLargeProperty).toBool()) {
        o.result.errorCode = -2;
        o.result.message = QStringLiteral("Response too large");
        return o;
    }
    if (reply->error() != QNetworkReply::NoError) {
        o.networkFailure = true;
        o.networkCode = reply->error();
        o.result.errorCode = -1;
        o.result.message = reply->errorString();
        return o;
    }
    const QByteArray body = reply->readAll();
    // Checks the size again on the actual body, in case no progress signal reported the excess.
    if (timings.maxReplyBytes > 0 && body.size() > timings.maxReplyBytes) {
        o.result.errorCode = -2;
        o.result.message = QStringLiteral("Response too large");
        return o;
    }
    if (acceptEmptyBody && body.trimmed().isEmpty())
        return o;
    o.result = parseApiResult(body);
    // 1003 and 1004 are the codes for an invalid and an expired token in the error table.
    if (raiseTokenInvalid && (o.result.errorCode == 1003 || o.result.errorCode == 1004)) {
        // The listener tells by the reply which session the verdict is on.
        QNetworkReply *const outer = m_answeredRequest;
        m_answeredRequest = reply;
        emit tokenInvalid(o.result.errorCode, o.result.message);
        m_answeredRequest = outer;
    }
    return o;
}

// Emits only for network failures. An oversized reply, unreadable JSON or a service error code
// produces no signal here and is left to the caller.
void ApiManager::finishFailure(const ReplyOutcome &outcome)
{
    if (outcome.networkFailure)
        emit networkError(int(outcome.networkCode), outcome.result.message);
}

} // namespace EarphoneApi
