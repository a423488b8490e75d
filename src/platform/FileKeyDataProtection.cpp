#include "platform/FileKeyDataProtection.h"

#include "platform/AesGcmSeal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

std::optional<QByteArray> readKeyFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    QByteArray key(AesGcmSeal::kKeyBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, size_t(key.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got != AesGcmSeal::kKeyBytes)
        return std::nullopt; // not a key of ours
    key.resize(got);
    return key;
}

} // namespace

FileKeyDataProtection::FileKeyDataProtection(const QString &keyFilePath) : m_path(keyFilePath) {}

QString FileKeyDataProtection::defaultKeyPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/protect/user.key");
}

bool FileKeyDataProtection::loadKey(bool create)
{
    if (!m_key.isEmpty())
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    if (auto key = readKeyFile(path)) {
        m_key = *key;
        return true;
    }
    if (!create || QFileInfo::exists(m_path))
        return false; // never replace a key: it would orphan what it protects

    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), S_IRWXU) != 0)
        return false;
    const auto key = AesGcmSeal::randomBytes(AesGcmSeal::kKeyBytes);
    if (!key)
        return false;
    // Written beside the target and linked into place, so a concurrent
    // writer's key is never overwritten and no half-written key is visible.
    const QByteArray temp = path + ".tmp." + QByteArray::number(::getpid());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, *key) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    const bool linked = written && closed && ::link(temp.constData(), path.constData()) == 0;
    ::unlink(temp.constData());
    if (!linked) {
        if (auto existing = readKeyFile(path)) {
            m_key = *existing;
            return true;
        }
        return false;
    }
    m_key = *key;
    return true;
}

std::optional<QByteArray> FileKeyDataProtection::protect(const QByteArray &plain, const QString &description)
{
    if (!loadKey(true))
        return std::nullopt;
    return AesGcmSeal::seal(m_key, plain, description.toUtf8());
}

std::optional<QByteArray> FileKeyDataProtection::unprotect(const QByteArray &blob, const QString &description)
{
    if (!loadKey(false))
        return std::nullopt;
    return AesGcmSeal::open(m_key, blob, description.toUtf8());
}

DataProtection &DataProtection::userDefault()
{
    static FileKeyDataProtection protection;
    return protection;
}

} // namespace Platform
