/*
 * Reduces the API address to its origin and builds page addresses on it. Values from the API
 * factory come before the environment variables. An address without a host or without an http or
 * https scheme gives an empty origin, which serviceSiteUrl() turns into an empty QUrl.
 */
#include "app/preferences/ServiceSite.h"

#include "api/ApiFactory.h"

QString serviceOrigin(const QString &apiBaseUrl)
{
    const QUrl url(apiBaseUrl.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(url.host());
    // port() is -1 when the address names none, and setting -1 leaves the port out of the result.
    origin.setPort(url.port());
    return origin.toString(QUrl::FullyEncoded);
}

QString configuredApiBaseUrl()
{
    const QString configured = EarphoneApi::ApiFactory::instance()->baseUrl().trimmed();
    return configured.isEmpty() ? qEnvironmentVariable("KAVRO_API_BASE_URL").trimmed() : configured;
}

QString configuredSigningKey()
{
    const QString configured = EarphoneApi::ApiFactory::instance()->signingKey();
    // The key is compared and returned untrimmed, unlike the address, so spaces count as part of
    // it.
    return configured.isEmpty() ? qEnvironmentVariable("KAVRO_API_SECRET_KEY") : configured;
}

QString serviceOrigin() { return serviceOrigin(configuredApiBaseUrl()); }

QUrl serviceSiteUrl(const QString &apiBaseUrl, const QString &pathAndQuery)
{
    const QString origin = serviceOrigin(apiBaseUrl);
    if (origin.isEmpty())
        return {};
    QString path = pathAndQuery;
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return QUrl(origin + path);
}

QUrl serviceSiteUrl(const QString &pathAndQuery)
{
    return serviceSiteUrl(configuredApiBaseUrl(), pathAndQuery);
}
