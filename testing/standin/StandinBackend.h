#pragma once

#include "standin/HttpRequest.h"
#include "standin/HttpResponse.h"
#include "standin/SignScheme.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

namespace Standin {

// Whether the session token of a request was accepted.
enum class TokenStatus { NotRequired, Missing, Unknown, Expired, Valid };

struct StandinUser
{
    QString uid;
    QString userName;
    QString passwordHash; // as the client sends it: HMAC-SHA1 under the signing key
    QString nickName;
    QString iconUrl;
    QString areaCode;
    QString email;
    int sex = 0;
    int age = 0;
    QString location;

    QJsonObject toJson() const;
};

// The service's state (users, sessions, verification codes, official and
// cloud presets, firmware entries) and its API endpoints. Everything is in
// memory and dies with the stand-in.
class StandinBackend
{
public:
    SigningConfig &signing() { return m_signing; }
    const SigningConfig &signing() const { return m_signing; }

    // Accounts. Passwords are given in the clear and stored hashed.
    QString addUser(const QString &userName, const QString &password, const QString &areaCode = QStringLiteral("86"),
                    const QString &nickName = QString());
    const StandinUser *user(const QString &uid) const;
    const StandinUser *userByName(const QString &userName) const;
    // The last code sent to `userName` for `vcodeType`; empty when none.
    QString verificationCode(const QString &userName, int vcodeType) const;
    // Whether a registration answers with a session token (default true).
    void setRegisterReturnsToken(bool on) { m_registerReturnsToken = on; }

    // Sessions.
    QString issueToken(const QString &uid);
    void expireToken(const QString &token);
    void revokeToken(const QString &token);
    bool isTokenActive(const QString &token) const;
    TokenStatus checkToken(const QByteArray &token, QString *uid) const;

    // Content.
    void addOfficialPreset(const QString &pid, const QJsonObject &effect);
    // The list of one product in one language (the request's "lang" header);
    // it takes precedence over the presets added for the product alone.
    void setOfficialList(const QString &pid, const QString &lang, const QJsonArray &effects);
    void addGameType(const QString &pid, const QJsonObject &category);
    void addCategory(const QJsonObject &category);
    int addCloudPreset(const QJsonObject &item, const QString &ownerUid);
    bool hasCloudPreset(int id) const { return m_cloud.contains(id); }
    QJsonObject cloudPreset(int id, const QString &viewerUid = QString()) const;
    bool downloadRecorded(const QString &uid, int id) const { return m_downloads.value(uid).contains(id); }
    void setCloudCounters(int id, int downloads, int likes, int collects);
    void setUserIconUrl(const QString &uid, const QString &iconUrl);
    // `data` is the whole "data" object of the pid's answer.
    void setFirmwareInfo(const QString &pid, const QJsonObject &data);
    // Uploaded avatars land here; the publisher turns them into served URLs.
    void setFilePublisher(std::function<QUrl(const QString &, const QByteArray &, const QByteArray &)> publisher)
    {
        m_publish = std::move(publisher);
    }
    QByteArray lastUploadedImage() const { return m_lastImage; }

    static bool isEndpoint(const QString &endpoint);
    static bool requiresToken(const QString &endpoint);
    // Answer of a built-in endpoint whose signature and token were accepted.
    HttpResponse handle(const QString &endpoint, const HttpRequest &request, const QString &uid);

private:
    struct CloudPreset
    {
        QJsonObject item;
        QString owner;
        int downloads = 0;
        int likes = 0;
        int collects = 0;
        qint64 added = 0;
    };

    HttpResponse login(const HttpRequest &r);
    HttpResponse registerAccount(const HttpRequest &r);
    HttpResponse sendVerify(const HttpRequest &r);
    HttpResponse forgetPassword(const HttpRequest &r);
    HttpResponse userInfo(const HttpRequest &r);
    HttpResponse editUserInfo(const HttpRequest &r, const QString &uid);
    HttpResponse editPassword(const HttpRequest &r, const QString &uid);
    HttpResponse editAccount(const HttpRequest &r, const QString &uid);
    HttpResponse logout(const HttpRequest &r);
    HttpResponse logoff(const HttpRequest &r, const QString &uid);
    HttpResponse picUpload(const HttpRequest &r);
    HttpResponse soundList(const HttpRequest &r);
    HttpResponse gameType(const HttpRequest &r);
    HttpResponse saveCloud(const HttpRequest &r, const QString &uid);
    HttpResponse cloudList(const HttpRequest &r, const QString &uid);
    HttpResponse cloudOperate(const HttpRequest &r, const QString &uid);
    HttpResponse downloadList(const QString &uid);
    HttpResponse downloadDel(const HttpRequest &r, const QString &uid);
    HttpResponse cloudDel(const HttpRequest &r, const QString &uid);
    HttpResponse firmwareInfo(const HttpRequest &r);
    bool takeCode(const QString &userName, int type, const QString &code);

    SigningConfig m_signing;
    QMap<QString, StandinUser> m_users;
    int m_nextUid = 10001;
    QHash<QString, QString> m_codes; // "<type>:<userName>" -> code
    int m_nextCode = 123456;
    bool m_registerReturnsToken = true;
    QHash<QString, QString> m_tokens; // token -> uid
    QSet<QString> m_expired;
    int m_nextToken = 1;
    QHash<QString, QJsonArray> m_official;
    QHash<QString, QJsonArray> m_officialByLang; // "<pid>|<lang>"
    QHash<QString, QJsonArray> m_gameTypes;
    QJsonArray m_categories;
    QMap<int, CloudPreset> m_cloud;
    int m_nextCloudId = 1001;
    QHash<QString, QSet<int>> m_downloads, m_likes, m_collects;
    QHash<QString, QJsonObject> m_firmware;
    std::function<QUrl(const QString &, const QByteArray &, const QByteArray &)> m_publish;
    QByteArray m_lastImage;
    int m_nextImage = 1;
};

} // namespace Standin
