#pragma once

#include <QString>
#include <QUrl>

// Pages of the maker's web site (legal texts, usage guides, the update
// manifest) live beside the service's API under one origin, the scheme,
// host and port of "api/baseUrl". Paths are appended to that origin, never
// to the API address itself (which already ends in "/index.php/").
QString serviceOrigin(const QString &apiBaseUrl);
// The API address in use: "api/baseUrl", else KAVRO_API_BASE_URL.
QString configuredApiBaseUrl();
// The signing key in use: "api/secretKey", else KAVRO_API_SECRET_KEY.
QString configuredSigningKey();
// The configured service's origin; empty when no service is configured.
QString serviceOrigin();
// origin + pathAndQuery ("/index.php/home/..."); an empty URL without an origin.
QUrl serviceSiteUrl(const QString &pathAndQuery);
QUrl serviceSiteUrl(const QString &apiBaseUrl, const QString &pathAndQuery);
