/*
 * Declares the shared source of service settings and the factory methods for the API clients.
 * Callers get the object through instance(), which loads the stored settings once, and then either
 * create a ready-configured client or apply the settings to an existing one with configure().
 * Setters change only the copy held here: storing it takes save() or saveTo(), and existing
 * clients need configure() again.
 */
#pragma once

#include "api/SignAlgorithm.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace Platform {
class SettingsStore;
}

namespace EarphoneApi {

// Forward declarations are enough for the pointers below and keep the client headers out of this
// one.
class ApiManager;
class AccountApi;
class UserApi;
class EqApi;
class FirmwareApi;

// The program-wide service configuration (settings group "api/" and the
// environment) and the clients configured from it. One instance per program.
class ApiFactory : public QObject
{
    Q_OBJECT

public:
    // The first call creates the instance as a child of `parent` and loads it.
    static ApiFactory *instance(QObject *parent = nullptr);
    ~ApiFactory() override;

    // An address of blanks alone counts as missing.
    bool hasBaseUrl() const { return !m_baseUrl.trimmed().isEmpty(); }
    bool load(const Platform::SettingsStore &settings);
    void saveTo(Platform::SettingsStore &settings) const;
    void save() const;

    void setLanguage(const QString &language) { m_language = language; }
    QString language() const { return m_language; }
    QString baseUrl() const { return m_baseUrl; }
    QString signingKey() const { return m_signingKey; }
    QString defaultAreaCode() const { return m_defaultAreaCode; }
    SignAlgorithm signAlgorithm() const { return m_signAlgorithm; }
    QString customSignKey() const { return m_customSignKey; }
    QString fixedSignValue() const { return m_fixedSignValue; }
    QStringList tokenRequiredPaths() const { return m_tokenRequiredPaths; }
    int requestTimeoutMs() const { return m_requestTimeoutMs; }

    void configure(ApiManager *client) const;
    AccountApi *createAccountApi(QObject *parent) const;
    UserApi *createUserApi(QObject *parent) const;
    EqApi *createEqApi(QObject *parent) const;
    FirmwareApi *createFirmwareApi(QObject *parent) const;

    static SignAlgorithm signAlgorithmFromName(const QString &name);
    static QString signAlgorithmName(SignAlgorithm algorithm);

private:
    // Private, so that instance() remains the way to obtain the object.
    explicit ApiFactory(QObject *parent);

    QString m_baseUrl;
    QString m_signingKey;
    // The constructor replaces this value, the area code and the timeout with the central
    // defaults.
    QString m_language = QStringLiteral("zh");
    QString m_defaultAreaCode = QStringLiteral("86");
    SignAlgorithm m_signAlgorithm = SignAlgorithm::KeyPlusTimestampHmac;
    QString m_customSignKey;
    QString m_fixedSignValue;
    // Empty means that a client keeps its own default list.
    QStringList m_tokenRequiredPaths;
    int m_requestTimeoutMs = 30000;
};

} // namespace EarphoneApi
