#include "update/ManifestPublicKey.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

namespace RemoteUpdate {

QByteArray readManifestPublicKey(const QString &path)
{
    if (path.trimmed().isEmpty())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = f.readAll();
    return content.trimmed().isEmpty() ? QByteArray() : content;
}

QByteArray findManifestPublicKey(const QString &programDir, QString *foundPath)
{
    QStringList candidates;
    candidates << qEnvironmentVariable("REMOTEUPDATE_PUBLIC_PEM_PATH").trimmed();
    for (const char *name : {"manifest_public.pem", "public.pem"}) {
        candidates << programDir + QLatin1Char('/') + QLatin1String(name)
                   << programDir + QLatin1String("/keys/") + QLatin1String(name);
    }
    for (const QString &path : std::as_const(candidates)) {
        const QByteArray pem = readManifestPublicKey(path);
        if (!pem.isEmpty()) {
            if (foundPath)
                *foundPath = path;
            return pem;
        }
    }
    qWarning().noquote() << "[Update] public key not found; set REMOTEUPDATE_PUBLIC_PEM_PATH or place "
                            "manifest_public.pem/public.pem near app.";
    return {};
}

QByteArray findManifestPublicKey(QString *foundPath)
{
    return findManifestPublicKey(QCoreApplication::applicationDirPath(), foundPath);
}

} // namespace RemoteUpdate
