/*
 * Walks a list of candidate paths and returns the content of the first file that is not blank.
 * readManifestPublicKey turns each failure into an empty array, which sends the search on to the
 * next path. The content is not parsed here, so a non-blank file ends the search whatever it
 * holds.
 */
#include "update/ManifestPublicKey.h"

#include "platform/BoundedFileReader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

namespace RemoteUpdate {

namespace {

// A PEM public key takes well under a kilobyte.
constexpr qint64 kMaxPublicKeyBytes = 64 * 1024;

} // namespace

QByteArray readManifestPublicKey(const QString &path)
{
    // An unset environment variable arrives here as an empty candidate.
    if (path.trimmed().isEmpty())
        return {};
    const Platform::BoundedFileReader::Result read = Platform::BoundedFileReader(kMaxPublicKeyBytes).read(path);
    if (!read.ok()) {
        // A missing file is normal during the search, so only other read failures are logged.
        if (read.status != Platform::BoundedFileReader::Status::Missing)
            qWarning().noquote() << "[Update]" << read.error;
        return {};
    }
    return read.bytes.trimmed().isEmpty() ? QByteArray() : read.bytes;
}

QByteArray findManifestPublicKey(const QString &programDir, QString *foundPath)
{
    QStringList candidates;
    candidates << qEnvironmentVariable("REMOTEUPDATE_PUBLIC_PEM_PATH").trimmed();
    // The name ranks above the folder: keys/manifest_public.pem is tried before public.pem in the
    // program folder.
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
    // foundPath keeps its former value when the search ends here.
    qWarning().noquote() << "[Update] public key not found; set REMOTEUPDATE_PUBLIC_PEM_PATH or place "
                            "manifest_public.pem/public.pem near app.";
    return {};
}

QByteArray findManifestPublicKey(QString *foundPath)
{
    return findManifestPublicKey(QCoreApplication::applicationDirPath(), foundPath);
}

} // namespace RemoteUpdate
