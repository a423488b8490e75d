/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target. The
 * stream from open takes any number of appends and then one commit; write does all of this in a
 * single call. The descriptor m_fd doubles as the state: negative means finished or discarded, and
 * later calls then fail. A stream dropped without a commit removes its temporary file and leaves
 * the target as it was.
 */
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
    // Only a name collision leads to another try; any other error returns at once with errno
    // intact. The random number is written in base 36 and padded, so 35 gives the suffix
    // ".00000z". Staying in the target's directory matters because rename cannot cross file
    // systems.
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

std::unique_ptr<AtomicFileWriter::Stream> AtomicFileWriter::open(const QString &path, QString *error) const
{
    std::unique_ptr<Stream> stream(new Stream);
    stream->m_path = path;
    const int fd = createTemporary(path, &stream->m_temporary);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot open %1 for writing: %2").arg(path, systemError(errno));
        return nullptr;
    }
    // A file that is replaced keeps its permissions.
    struct stat old;
    // Only the permission bits are taken over: a mode of 0100600 gives 0600. Unlike the mode
    // passed to open, fchmod is not cut down by the umask.
    if (::stat(QFile::encodeName(path).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    stream->m_file = m_factory ? m_factory() : std::make_unique<QFile>();
    // Unbuffered, so that every write reaches the descriptor and is checked
    // here, not left to a flush whose failure nobody reads.
    if (!stream->m_file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("cannot open %1 for writing: %2").arg(path, stream->m_file->errorString());
        return nullptr;
    }
    // From here on the stream counts as open, and its destructor cleans up.
    stream->m_fd = fd;
    return stream;
}

AtomicFileWriter::Result AtomicFileWriter::write(const QString &path, const QByteArray &bytes) const
{
    Result result;
    result.path = path;
    std::unique_ptr<Stream> stream = open(path, &result.error);
    if (!stream || !stream->append(bytes.constData(), bytes.size(), &result.error))
        return result;
    return stream->commit();
}

AtomicFileWriter::Stream::~Stream() { discard(); }

// Can be called repeatedly, since the first call resets m_fd. Closing the QFile also closes the
// descriptor, because it was opened with AutoCloseHandle.
void AtomicFileWriter::Stream::discard()
{
    if (m_fd < 0)
        return;
    m_file->close();
    ::unlink(m_temporary.constData());
    m_fd = -1;
}

bool AtomicFileWriter::Stream::append(const char *data, qint64 size, QString *error)
{
    if (m_fd < 0) {
        if (error)
            *error = QStringLiteral("%1 is no longer open").arg(m_path);
        return false;
    }
    qint64 done = 0;
    // A write may take only part of the data: of 10 bytes it may accept 4, and the next round
    // offers the other 6. Zero counts as a failure, or the loop could run forever. With size 0
    // nothing is written and the call succeeds.
    while (done < size) {
        const qint64 n = m_file->write(data + done, size - done);
        if (n <= 0) {
            if (error)
                *error = QStringLiteral("short write to %1 (%2 of %3 bytes): %4")
                             .arg(m_path)
                             .arg(done)
                             .arg(size)
                             .arg(m_file->errorString());
            discard();
            return false;
        }
        done += n;
    }
    return true;
}

// Adds to the permissions and removes none. A failure discards the stream, so a later commit
// reports that it is no longer open.
bool AtomicFileWriter::Stream::addPermissions(QFileDevice::Permissions permissions, QString *error)
{
    if (m_fd >= 0 && m_file->setPermissions(m_file->permissions() | permissions))
        return true;
    if (error)
        *error = QStringLiteral("cannot set the permissions of %1: %2").arg(m_path, m_file->errorString());
    discard();
    return false;
}

AtomicFileWriter::Result AtomicFileWriter::Stream::commit()
{
    Result result;
    result.path = m_path;
    if (m_fd < 0) {
        result.error = QStringLiteral("%1 is no longer open").arg(m_path);
        return result;
    }
    // The message is built before discard closes the file, so it describes the original failure.
    const auto fail = [&](const QString &error) {
        result.error = error;
        discard();
        return result;
    };
    if (!m_file->flush())
        return fail(QStringLiteral("cannot flush %1: %2").arg(m_path, m_file->errorString()));
    // The one sync of the save: a full disk may only show when the data
    // reaches it. A file system without sync support (EINVAL) has nothing
    // more to report.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        return fail(QStringLiteral("cannot sync %1: %2").arg(m_path, systemError(errno)));
    // Closed before the rename, so that an error on closing still leaves the old target in place.
    // m_fd keeps its value until the check has passed, because discard would otherwise skip
    // removing the temporary file.
    m_file->close();
    if (m_file->error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot close %1: %2").arg(m_path, m_file->errorString()));
    m_fd = -1;
    // The rename swaps the file in one step, so a reader finds either the old content or the new.
    if (::rename(m_temporary.constData(), QFile::encodeName(m_path).constData()) != 0) {
        // Saved first, because unlink may overwrite errno.
        const int error = errno;
        ::unlink(m_temporary.constData());
        result.error = QStringLiteral("cannot commit %1: %2").arg(m_path, systemError(error));
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace Platform
