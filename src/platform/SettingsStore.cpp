#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

bool prepareSettingsStore(QString *error)
{
    const QString path = QSettings().fileName();
    if (path.isEmpty())
        return fail(error, QStringLiteral("settings store has no file name"));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("cannot create settings folder %1").arg(folder));
    const QByteArray nativeFolder = QFile::encodeName(folder);
    if (::chmod(nativeFolder.constData(), S_IRWXU) != 0)
        return fail(error, QStringLiteral("cannot restrict settings folder %1: %2").arg(folder, systemError()));

    const QByteArray nativeFile = QFile::encodeName(path);
    const int fd = ::open(nativeFile.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return fail(error, QStringLiteral("cannot create settings file %1: %2").arg(path, systemError()));
    const bool restricted = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    const QString chmodError = restricted ? QString() : systemError();
    ::close(fd);
    if (!restricted)
        return fail(error, QStringLiteral("cannot restrict settings file %1: %2").arg(path, chmodError));
    return true;
}

} // namespace Platform
