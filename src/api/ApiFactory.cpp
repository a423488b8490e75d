/*
 * Holds the service settings in one shared object and stamps them onto newly made API clients.
 * Values start from built-in defaults, are overlaid by the settings store in load(), and the
 * signing key can finally come from the environment. configure() copies the values into a client,
 * so a client keeps what was current at that moment and later changes reach it only through
 * another configure() call.
 */
#include "api/ApiFactory.h"

#include "api/AccountApi.h"
#include "api/ApiDefaults.h"
#include "api/ApiTimings.h"
#include "api/EqApi.h"
#include "api/FirmwareApi.h"
#include "api/UserApi.h"

#include "platform/SettingsStore.h"

namespace EarphoneApi {

namespace {
// Does not own the object. It is set in instance() and cleared by the destructor; there is no lock
// around it.
ApiFactory *g_instance = nullptr;

QString text(const Platform::SettingsStore &s, const char *key) { return s.value(QLatin1String(key)).toString(); }
} // namespace

ApiFactory::ApiFactory(QObject *parent) : QObject(parent)
{
    // These assignments override the initial values in the class definition, so the defaults in
    // effect are those of ApiDefaults and ApiTimings.
    m_baseUrl = ApiDefaults::baseUrl();
    m_language = ApiDefaults::language();
    m_defaultAreaCode = ApiDefaults::areaCode();
    m_requestTimeoutMs = ApiTimings().factoryTimeoutMs;
}

ApiFactory::~ApiFactory()
{
    // A QObject parent may delete the instance. Clearing the pointer keeps instance() from
    // returning a dead object; the next call builds and loads a new one.
    if (g_instance == this)
        g_instance = nullptr;
}

// `parent` matters only when an instance is created; otherwise it is ignored.
ApiFactory *ApiFactory::instance(QObject *parent)
{
    if (!g_instance) {
        g_instance = new ApiFactory(parent);
        g_instance->load(Platform::SettingsStore::global());
    }
    return g_instance;
}

// Keys that are absent leave the current value alone, while a key that is present but empty
// overwrites it for the plain text settings. Returns whether the store held at least one of the
// known keys, even if its value was then rejected.
bool ApiFactory::load(const Platform::SettingsStore &s)
{
    bool any = false;
    auto has = [&](const char *key) {
        const bool present = s.contains(QLatin1String(key));
        any = any || present;
        return present;
    };
    if (has("api/baseUrl"))
        m_baseUrl = text(s, "api/baseUrl");
    if (has("api/secretKey"))
        m_signingKey = text(s, "api/secretKey");
    if (has("api/language"))
        m_language = text(s, "api/language");
    if (has("api/defaultAreaCode"))
        m_defaultAreaCode = text(s, "api/defaultAreaCode");
    if (has("api/signAlgorithm"))
        m_signAlgorithm = signAlgorithmFromName(text(s, "api/signAlgorithm"));
    if (has("api/customSignKey"))
        m_customSignKey = text(s, "api/customSignKey");
    if (has("api/fixedSignValue"))
        m_fixedSignValue = text(s, "api/fixedSignValue");
    // Accepts a real string list or comma-separated text: "a, b,,c" becomes a, b and c. Blank text
    // keeps the previous list.
    if (has("api/tokenRequiredEndpoints")) {
        const QVariant v = s.value(QStringLiteral("api/tokenRequiredEndpoints"));
        if (v.typeId() == QMetaType::QStringList) {
            m_tokenRequiredPaths = v.toStringList();
        } else {
            const QString list = v.toString().trimmed();
            if (!list.isEmpty()) {
                QStringList paths;
                for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    paths.append(part.trimmed());
                m_tokenRequiredPaths = paths;
            }
        }
    }
    if (has("api/requestTimeoutMs")) {
        bool ok = false;
        // Unreadable, zero or negative values keep the earlier timeout; "abc" and "0" change
        // nothing, " 5000 " gives 5000.
        const int ms = s.value(QStringLiteral("api/requestTimeoutMs")).toString().trimmed().toInt(&ok);
        if (ok && ms > 0)
            m_requestTimeoutMs = ms;
    }
    // The environment is only a fallback: a key from the settings wins. It does not affect the
    // return value.
    if (m_signingKey.isEmpty()) {
        const QByteArray env = qgetenv("KAVRO_API_SECRET_KEY");
        if (!env.isEmpty())
            m_signingKey = QString::fromUtf8(env);
    }
    return any;
}

void ApiFactory::saveTo(Platform::SettingsStore &s) const
{
    // The signing key is never written: it stays where the administrator put it.
    s.setValue(QStringLiteral("api/baseUrl"), m_baseUrl);
    s.setValue(QStringLiteral("api/language"), m_language);
    s.setValue(QStringLiteral("api/defaultAreaCode"), m_defaultAreaCode);
    // Stored by name, so the setting does not depend on the enum's numeric values and
    // signAlgorithmFromName can read it back.
    s.setValue(QStringLiteral("api/signAlgorithm"), signAlgorithmName(m_signAlgorithm));
    s.setValue(QStringLiteral("api/customSignKey"), m_customSignKey);
    s.setValue(QStringLiteral("api/fixedSignValue"), m_fixedSignValue);
    s.setValue(QStringLiteral("api/tokenRequiredEndpoints"), m_tokenRequiredPaths);
    s.setValue(QStringLiteral("api/requestTimeoutMs"), m_requestTimeoutMs);
}

void ApiFactory::save() const
{
    saveTo(Platform::SettingsStore::global());
}

void ApiFactory::configure(ApiManager *client) const
{
    if (!client)
        return;
    client->setBaseUrl(m_baseUrl);
    client->signingKey = m_signingKey;
    client->language = m_language;
    client->defaultAreaCode = m_defaultAreaCode;
    client->signAlgorithm = m_signAlgorithm;
    client->customSignKey = m_customSignKey;
    client->fixedSignValue = m_fixedSignValue;
    // A client always needs a usable limit, so a value that is not positive is replaced by the
    // general default.
    client->defaultTimeoutMs = m_requestTimeoutMs > 0 ? m_requestTimeoutMs : ApiTimings().defaultTimeoutMs;
    // An empty list means "not configured". Assigning it would wipe the client's built-in list,
    // and no request would carry the token any more.
    if (!m_tokenRequiredPaths.isEmpty())
        client->tokenRequiredPaths = m_tokenRequiredPaths;
}

// Client must derive from ApiManager and be constructible from a parent. The parent owns the
// result; with a null parent the caller does.
template <typename Client>
static Client *create(const ApiFactory *factory, QObject *parent)
{
    auto *client = new Client(parent);
    factory->configure(client);
    return client;
}

AccountApi *ApiFactory::createAccountApi(QObject *parent) const { return create<AccountApi>(this, parent); }
UserApi *ApiFactory::createUserApi(QObject *parent) const { return create<UserApi>(this, parent); }
EqApi *ApiFactory::createEqApi(QObject *parent) const { return create<EqApi>(this, parent); }
FirmwareApi *ApiFactory::createFirmwareApi(QObject *parent) const { return create<FirmwareApi>(this, parent); }

// Ignores case and surrounding blanks. An empty or unknown name falls back to
// KeyPlusTimestampHmac, the same as the member's initial value.
SignAlgorithm ApiFactory::signAlgorithmFromName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("hmac_sha1"))
        return SignAlgorithm::HmacSha1;
    if (n == QLatin1String("md5_timestamp"))
        return SignAlgorithm::Md5Timestamp;
    if (n == QLatin1String("custom_formula"))
        return SignAlgorithm::CustomFormula;
    if (n == QLatin1String("fixed_value"))
        return SignAlgorithm::FixedValue;
    if (n == QLatin1String("none"))
        return SignAlgorithm::None;
    return SignAlgorithm::KeyPlusTimestampHmac;
}

QString ApiFactory::signAlgorithmName(SignAlgorithm algorithm)
{
    switch (algorithm) {
    case SignAlgorithm::HmacSha1: return QStringLiteral("hmac_sha1");
    case SignAlgorithm::Md5Timestamp: return QStringLiteral("md5_timestamp");
    case SignAlgorithm::CustomFormula: return QStringLiteral("custom_formula");
    case SignAlgorithm::FixedValue: return QStringLiteral("fixed_value");
    case SignAlgorithm::None: return QStringLiteral("none");
    // Covers KeyPlusTimestampHmac, so the two conversions round-trip.
    default: return QStringLiteral("key_plus_timestamp_hmac");
    }
}

} // namespace EarphoneApi
