/*
 * Builds the data that updater tests put on their local server. A test usually starts with
 * offer(), signs or alters the result, turns it into JSON with manifestJson() and wraps that with
 * envelope() as the reply body. Signing comes before the JSON step, since the signature is copied
 * from the struct.
 */
#pragma once

#include "UpdateTestKeys.h"
#include "UpdateTestServer.h"
#include "update/UpdateInfo.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

// The manifest endpoint and the installer file of one test, as the service
// would serve them.
namespace UpdateManifestFixture {

inline const QString kManifestPath = QStringLiteral("/index.php/home/common/pcUpdate");

inline QJsonObject manifestJson(const RemoteUpdate::UpdateInfo &info)
{
    QJsonObject o{{QStringLiteral("latestVersion"), info.latestVersion},
                  {QStringLiteral("downloadUrl"), info.downloadUrl},
                  {QStringLiteral("sha256"), info.sha256},
                  {QStringLiteral("releaseNotes"), info.releaseNotes},
                  {QStringLiteral("force"), info.force},
                  {QStringLiteral("minSupportedVersion"), info.minSupportedVersion}};
    // An unsigned manifest has no signature key at all, rather than one with an empty value.
    if (!info.signature.isEmpty())
        o.insert(QStringLiteral("signature"), info.signature);
    return o;
}

// The manifest travels under "data", beside a status code and message. The defaults describe a
// successful reply.
inline QByteArray envelope(const QJsonObject &manifest, int errorCode = 0,
                           const QString &message = QStringLiteral("success"))
{
    return QJsonDocument(QJsonObject{{QStringLiteral("errorCode"), errorCode},
                                     {QStringLiteral("message"), message},
                                     {QStringLiteral("data"), manifest}})
        .toJson(QJsonDocument::Compact);
}

// Gives 64 lower-case hex digits.
inline QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// A manifest for version 9.0.0 of the installer served at installerPath.
inline RemoteUpdate::UpdateInfo offer(const UpdateTestServer &server, const QString &installerPath,
                                      const QByteArray &installer)
{
    RemoteUpdate::UpdateInfo info;
    info.latestVersion = QStringLiteral("9.0.0");
    info.downloadUrl = server.url(installerPath).toString();
    // The hash covers the bytes passed in, which need not be those the server sends. Passing
    // different ones makes a download fail its hash check. The signature is left unset for the
    // caller to add.
    info.sha256 = sha256Hex(installer);
    info.releaseNotes = QStringLiteral("修复问题\nsecond line");
    info.force = false;
    info.minSupportedVersion = QStringLiteral("1.0.0");
    return info;
}

} // namespace UpdateManifestFixture
