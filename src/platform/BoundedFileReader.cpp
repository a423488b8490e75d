/*
 * Loads a whole regular file in one call, or returns a status and text saying why not. The name is
 * examined, opened and the open descriptor examined again, because the name may lead to another
 * object between the steps. The size found there only sets the first buffer; the cap is enforced
 * on the bytes that really arrive. No state is kept between calls, so one reader serves any number
 * of paths.
 */
#include "platform/BoundedFileReader.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

using Result = BoundedFileReader::Result;
using Status = BoundedFileReader::Status;

Result failure(Status status, const QString &error)
{
    Result result;
    result.status = status;
    result.error = error;
    return result;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Refuses what is not a regular file of at most `maxBytes`; an empty
// text when `st` describes one.
Result checkStat(const QString &path, const struct stat &st, qint64 maxBytes)
{
    if (!S_ISREG(st.st_mode))
        return failure(Status::NotRegular, QStringLiteral("%1 is not a regular file").arg(path));
    // A file of exactly `maxBytes` passes.
    if (qint64(st.st_size) > maxBytes)
        return failure(Status::TooLarge,
                       QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes));
    Result ok;
    ok.status = Status::Read;
    return ok;
}

} // namespace

// A negative cap becomes 0, which lets only an empty file through.
BoundedFileReader::BoundedFileReader(qint64 maxBytes, Links links)
    : m_maxBytes(std::max<qint64>(0, maxBytes))
    , m_links(links)
{
}

BoundedFileReader::Result BoundedFileReader::read(const QString &path) const
{
    if (path.isEmpty())
        return failure(Status::Missing, QStringLiteral("no file name"));
    const QByteArray native = QFile::encodeName(path);

    // Looked at before opening, so that no device or pipe is ever opened.
    struct stat st {};
    // lstat() describes the link itself, which then fails the regular-file check; stat() describes
    // its target.
    const int statted = m_links == Links::NoLinks ? ::lstat(native.constData(), &st) : ::stat(native.constData(), &st);
    if (statted != 0) {
        // Copied at once, since building the message may overwrite errno.
        const int error = errno;
        // ENOTDIR means a parent in the path is not a folder, so nothing of that name can exist.
        if (error == ENOENT || error == ENOTDIR)
            return failure(Status::Missing, QStringLiteral("%1 does not exist").arg(path));
        return failure(Status::Failed, QStringLiteral("cannot examine %1: %2").arg(path, systemError(error)));
    }
    if (const Result checked = checkStat(path, st, m_maxBytes); !checked.ok())
        return checked;

    // Non-blocking, in case the name was swapped for a pipe in between;
    // the opened object is checked again.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // Covers a link put in place after lstat(): open() then fails with ELOOP, reported below as
    // NotRegular. Only the last part of the path is covered; parent folders may still be links.
    if (m_links == Links::NoLinks)
        flags |= O_NOFOLLOW;
    int fd = -1;
    do {
        fd = ::open(native.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return failure(Status::Missing, QStringLiteral("%1 does not exist").arg(path));
        if (error == ELOOP)
            return failure(Status::NotRegular, QStringLiteral("%1 is not a regular file").arg(path));
        return failure(Status::Failed, QStringLiteral("cannot open %1: %2").arg(path, systemError(error)));
    }
    // Closes the descriptor on every return below, so it is made only once open() has succeeded.
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    if (::fstat(fd, &st) != 0)
        return failure(Status::Failed, QStringLiteral("cannot examine %1: %2").arg(path, systemError(errno)));
    if (const Result checked = checkStat(path, st, m_maxBytes); !checked.ok())
        return checked;

    // The file may grow while it is read: one byte past the cap tells.
    Result result;
    const qint64 limit = m_maxBytes + 1;
    // One byte more than the reported size leaves room for the read that finds the end: with a cap
    // of 100, a 40-byte file starts with 41 bytes and needs no growth.
    result.bytes.resize(qsizetype(std::min<qint64>(qint64(st.st_size) + 1, limit)));
    qint64 got = 0;
    while (got < limit) {
        // A full buffer must grow before the next read, as a read of 0 bytes returns 0 and would
        // pass for the end of the file. In the example, 41 full bytes ask for 4178 and get the
        // limit, 101.
        if (got == result.bytes.size())
            result.bytes.resize(qsizetype(std::min<qint64>(got * 2 + 4096, limit)));
        const ssize_t n = ::read(fd, result.bytes.data() + got, size_t(result.bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure(Status::Failed, QStringLiteral("cannot read %1: %2").arg(path, systemError(errno)));
        if (n == 0)
            break;
        got += n;
    }
    if (got > m_maxBytes)
        return failure(Status::TooLarge, QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(m_maxBytes));
    // Cuts off the unused tail of the buffer.
    result.bytes.resize(qsizetype(got));
    result.status = Status::Read;
    return result;
}

} // namespace Platform
