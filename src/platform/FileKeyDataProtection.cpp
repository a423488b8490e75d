#include "platform/FileKeyDataProtection.h"

#include "platform/AesGcmSeal.h"
#include "platform/BoundedFileReader.h"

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

BoundedFileReader::Result readKeyFile(const QString &path)
{
    // Never through a link, and never a pipe or device that would hold the
    // first protect() or unprotect() of a start.
    return BoundedFileReader(AesGcmSeal::kKeyBytes, BoundedFileReader::Links::NoLinks).read(path);
}

bool isKey(const BoundedFileReader::Result &read)
{
    return read.ok() && read.bytes.size() == AesGcmSeal::kKeyBytes;
}

// Renames what stands at the key's name (an empty or cut file, a folder, a
// pipe, a link) out of the way, so that a new key can take the name.
bool moveAside(const QByteArray &path)
{
    QByteArray target = path + ".unusable";
    struct stat st {};
    for (int n = 2; ::lstat(target.constData(), &st) == 0; ++n)
        target = path + ".unusable." + QByteArray::number(n);
    return ::rename(path.constData(), target.constData()) == 0;
}

} // namespace

FileKeyDataProtection::FileKeyDataProtection(const QString &keyFilePath) : m_path(keyFilePath) {}

QString FileKeyDataProtection::defaultKeyPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/protect/user.key");
}

QByteArray FileKeyDataProtection::loadKey(bool create)
{
    {
        const std::lock_guard<std::mutex> lock(m_keyMutex);
        if (!m_key.isEmpty())
            return m_key;
        const BoundedFileReader::Result read = readKeyFile(m_path);
        if (isKey(read)) {
            m_key = read.bytes;
            return m_key;
        }
        // A key that merely could not be read now is never replaced: that
        // would orphan what it protects.
        if (!create || read.status == BoundedFileReader::Status::Failed)
            return QByteArray();
    }
    return createKey();
}

QByteArray FileKeyDataProtection::createKey()
{
    const std::lock_guard<std::mutex> creating(m_createMutex);
    const QByteArray path = QFile::encodeName(m_path);
    const auto take = [this](const QByteArray &key) {
        const std::lock_guard<std::mutex> lock(m_keyMutex);
        if (m_key.isEmpty())
            m_key = key;
        return m_key;
    };
    // Another thread may have made it while this one waited.
    const BoundedFileReader::Result read = readKeyFile(m_path);
    if (isKey(read))
        return take(read.bytes);
    if (read.status == BoundedFileReader::Status::Failed)
        return QByteArray();
    // What is no key at all is moved aside (kept, not deleted), or every
    // start would ask to sign in again.
    if (read.status != BoundedFileReader::Status::Missing && !moveAside(path))
        return QByteArray();

    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), S_IRWXU) != 0)
        return QByteArray();
    const auto key = AesGcmSeal::randomBytes(AesGcmSeal::kKeyBytes);
    if (!key)
        return QByteArray();
    // Written beside the target and linked into place, so a concurrent
    // writer's key is never overwritten and no half-written key is visible.
    const QByteArray temp = path + ".tmp." + QByteArray::number(::getpid());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return QByteArray();
    const bool written = writeAll(fd, *key) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    const bool linked = written && closed && ::link(temp.constData(), path.constData()) == 0;
    ::unlink(temp.constData());
    if (!linked) {
        const BoundedFileReader::Result existing = readKeyFile(m_path);
        return isKey(existing) ? take(existing.bytes) : QByteArray();
    }
    return take(*key);
}

std::optional<QByteArray> FileKeyDataProtection::protect(const QByteArray &plain, const QString &description)
{
    const QByteArray key = loadKey(true);
    if (key.isEmpty())
        return std::nullopt;
    return AesGcmSeal::seal(key, plain, description.toUtf8());
}

std::optional<QByteArray> FileKeyDataProtection::unprotect(const QByteArray &blob, const QString &description)
{
    const QByteArray key = loadKey(false);
    if (key.isEmpty())
        return std::nullopt;
    return AesGcmSeal::open(key, blob, description.toUtf8());
}

DataProtection &DataProtection::userDefault()
{
    static FileKeyDataProtection protection;
    return protection;
}

} // namespace Platform
