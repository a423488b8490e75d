#include "platform/AtomicFileWriter.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A new file beside `path` that no one else holds; -1 with errno on failure.
// Created with the usual mode under the umask, as the target would be.
int createTemporary(const QString &path, QByteArray *name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = QFile::encodeName(path) + '.'
            + QByteArray::number(QRandomGenerator::global()->generate(), 36).rightJustified(6, '0');
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

AtomicFileWriter::AtomicFileWriter(FileFactory factory)
    : m_factory(std::move(factory))
{
}

AtomicFileWriter::Result AtomicFileWriter::write(const QString &path, const QByteArray &bytes) const
{
    Result result;
    result.path = path;
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    const int fd = createTemporary(path, &temporary);
    if (fd < 0) {
        result.error = QStringLiteral("cannot open %1 for writing: %2").arg(path, systemError(errno));
        return result;
    }
    // A file that is replaced keeps its permissions.
    struct stat old;
    if (::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);

    std::unique_ptr<QFile> file = m_factory ? m_factory() : std::make_unique<QFile>();
    const auto fail = [&](const QString &error) {
        result.error = error;
        file->close();
        ::unlink(temporary.constData());
        return result;
    };
    // Unbuffered, so that every write reaches the descriptor and is checked
    // here, not left to a flush whose failure nobody reads.
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("cannot open %1 for writing: %2").arg(path, file->errorString()));
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file->write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            return fail(QStringLiteral("short write to %1 (%2 of %3 bytes): %4")
                            .arg(path)
                            .arg(done)
                            .arg(bytes.size())
                            .arg(file->errorString()));
        }
        done += n;
    }
    if (!file->flush())
        return fail(QStringLiteral("cannot flush %1: %2").arg(path, file->errorString()));
    // The one sync of the save: a full disk may only show when the data
    // reaches it. A file system without sync support (EINVAL) has nothing
    // more to report.
    if (::fsync(fd) != 0 && errno != EINVAL)
        return fail(QStringLiteral("cannot sync %1: %2").arg(path, systemError(errno)));
    file->close();
    if (file->error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot close %1: %2").arg(path, file->errorString()));
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        result.error = QStringLiteral("cannot commit %1: %2").arg(path, systemError(error));
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace Platform
