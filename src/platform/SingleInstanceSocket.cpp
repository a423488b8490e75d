#include "platform/SingleInstanceSocket.h"

#include "platform/PrivateDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <sys/stat.h>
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

} // namespace

QString singleInstanceSocketPath(const QString &key, QString *error)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (usableRuntimeDir(runtime))
        return QDir(runtime).filePath(key);

    const std::string folder = "kavro-" + std::to_string(::getuid());
    std::string failure;
    const QString tmp = QDir::tempPath();
    if (!makePrivateDirectories(QFile::encodeName(tmp).toStdString(), {folder}, &failure)) {
        if (error)
            *error = QString::fromStdString(failure);
        return {};
    }
    return QDir(tmp).filePath(QString::fromStdString(folder) + QLatin1Char('/') + key);
}

} // namespace Platform
