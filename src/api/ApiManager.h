#pragma once

#include "api/ApiResult.h"
#include "api/ApiTimings.h"
#include "api/SignAlgorithm.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;

namespace EarphoneApi {

// Ordered form fields of a url-encoded body.
using FormFields = QList<QPair<QString, QString>>;

// Common base of the service clients: connection settings, request signing,
// the four body forms, the reply watchdog and the JSON envelope. Every
// request is asynchronous and ends in one success or one failure signal of
// the derived client. Owners write the public settings directly.
class ApiManager : public QObject
{
    Q_OBJECT

public:
    explicit ApiManager(QObject *parent = nullptr);

    void setBaseUrl(const QString &url);
    QString baseUrl() const { return m_baseUrl; }

    QString language = QStringLiteral("zh");
    QString defaultAreaCode = QStringLiteral("86");
    QString signingKey;
    QString customSignKey;
    QString token;
    SignAlgorithm signAlgorithm = SignAlgorithm::KeyPlusTimestampHmac;
    QStringList tokenRequiredPaths;
    int defaultTimeoutMs = 10000;
    QString fixedSignValue;
    ApiTimings timings;

    static QStringList defaultTokenRequiredPaths();

    QNetworkRequest buildRequest(const QString &url, const QString &base) const;
    QString computeSign(const QString &path, const QString &timestamp) const;
    static QString HmacSHA1(const QString &message, const QString &key);
    static QString md5Hex(const QString &text);
    static ApiResult parseApiResult(const QByteArray &body);

    QNetworkReply *postForm(const QString &path, const FormFields &fields, int timeoutMs = -1);
    QNetworkReply *postMultipart(const QString &path, const QMap<QString, QString> &fields, int timeoutMs = -1);
    QNetworkReply *postJson(const QString &path, const QJsonObject &body);
    // The file is read whole first: a regular file of at most
    // kMaxUploadBytes, so a pipe or an endless device picked by mistake
    // neither holds the upload nor grows it without end.
    static constexpr qint64 kMaxUploadBytes = 16 * 1024 * 1024;
    QNetworkReply *postMultipartFile(const QString &path, const QString &fieldName, const QString &filePath);
    void armReplyTimeout(QNetworkReply *reply, const QString &path, int timeoutMs);

    // Form-data parameter text: quotes, backslashes and control characters
    // percent-encoded so a name cannot end the parameter or the header.
    static QByteArray escapeDispositionParameter(const QString &text);

    // The reply whose answer the client is emitting now; null at any other
    // time, and for a request that fails before it is sent. Listeners tell
    // their own answer from another's by it.
    QNetworkReply *answeredRequest() const { return m_answeredRequest; }
    // False while the client answers a request that carried a token other
    // than the one it holds now: an answer of a session that has ended.
    bool answersHeldSession() const;

signals:
    void networkError(int errorCode, const QString &errorString);
    void requestTimeout(const QString &endpoint);
    void tokenInvalid(int errorCode, const QString &message);

protected:
    // What the common reply handling made of a finished reply.
    struct ReplyOutcome
    {
        bool networkFailure = false;
        QNetworkReply::NetworkError networkCode = QNetworkReply::NoError;
        ApiResult result;

        bool ok() const { return !networkFailure && result.isSuccess(); }
    };

    // Reads and decodes a finished reply (and schedules its deletion). Emits
    // `tokenInvalid` for 1003 and 1004; the caller emits its failure signal
    // and then calls `finishFailure`, which raises `networkError` when due.
    ReplyOutcome takeReply(QNetworkReply *reply, bool acceptEmptyBody = false, bool raiseTokenInvalid = true);
    void finishFailure(const ReplyOutcome &outcome);

    // The common handling of the reply that sent `finished`: true with the
    // envelope on success; otherwise `fail` (code, message) has been called.
    // A sender that is not a reply gives false and nothing is emitted.
    template <typename Fail>
    bool acceptReply(ApiResult *result, Fail fail, bool acceptEmptyBody = false)
    {
        auto *reply = qobject_cast<QNetworkReply *>(sender());
        if (!reply)
            return false;
        const ReplyOutcome o = takeReply(reply, acceptEmptyBody);
        if (!o.ok()) {
            fail(o.result.errorCode, o.result.message);
            finishFailure(o);
            return false;
        }
        *result = o.result;
        return true;
    }

    // A password field: HMAC-SHA1 of the password under the signing key.
    QString hashPassword(const QString &password) const { return HmacSHA1(password, signingKey); }
    // Password requests need the signing key; without it nothing is sent.
    bool canSendPasswords() const { return !signingKey.isEmpty(); }
    static QString missingSigningKeyText() { return QStringLiteral("Signing key is not configured"); }

    // Connects the reply's end to `handler`, with the reply as the answered
    // request while the handler runs.
    template <typename Client>
    void answerWith(QNetworkReply *reply, void (Client::*handler)())
    {
        connect(reply, &QNetworkReply::finished, this, [this, reply, handler] {
            QNetworkReply *const outer = m_answeredRequest;
            m_answeredRequest = reply;
            (static_cast<Client *>(this)->*handler)();
            m_answeredRequest = outer;
        });
    }

    QNetworkAccessManager *m_network = nullptr;

private:
    QString fullUrl(const QString &path) const;
    bool ensureBaseUrl() const;
    QNetworkReply *send(const QString &path, QNetworkRequest request, int timeoutMs, const QByteArray &body);
    void guardReplySize(QNetworkReply *reply);

    QString m_baseUrl;
    QNetworkReply *m_answeredRequest = nullptr;
};

} // namespace EarphoneApi
