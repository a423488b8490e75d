#include "platform/SingleInstanceSocket.h"

#include "platform/PrivateDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Platform {

namespace {

// The runtime folder counts only when it is a real folder of this user
// that nobody else can enter.
bool usableRuntimeDir(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The longest path QLocalServer listens on: the address's path field less
// the terminating zero and one more byte, which Qt 6.4 keeps for itself
// (a 107-byte path is refused).
constexpr qsizetype kSocketPathMax = qsizetype(sizeof(sockaddr_un::sun_path)) - 2;

bool fitsSocketAddress(const QString &path)
{
    return QFile::encodeName(path).size() <= kSocketPathMax;
}

} // namespace

QString singleInstanceSocketPath(const QString &key, QString *error)
{
    // A runtime folder so deep that the socket's path would not fit its
    // address is passed over for the private temporary folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (usableRuntimeDir(runtime) && fitsSocketAddress(QDir(runtime).filePath(key)))
        return QDir(runtime).filePath(key);

    const std::string folder = "kavro-" + std::to_string(::getuid());
    std::string failure;
    const QString tmp = QDir::tempPath();
    if (!makePrivateDirectories(QFile::encodeName(tmp).toStdString(), {folder}, &failure)) {
        if (error)
            *error = QString::fromStdString(failure);
        return {};
    }
    const QString path = QDir(tmp).filePath(QString::fromStdString(folder) + QLatin1Char('/') + key);
    if (!fitsSocketAddress(path)) {
        if (error)
            *error = QStringLiteral("the socket path %1 is longer than %2 bytes").arg(path).arg(kSocketPathMax);
        return {};
    }
    return path;
}

} // namespace Platform
