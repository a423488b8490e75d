#include "platform/AtomicFileWriter.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace Platform {

AtomicFileWriter::AtomicFileWriter(SaveFileFactory factory)
    : m_factory(std::move(factory))
{
}

AtomicFileWriter::Result AtomicFileWriter::write(const QString &path, const QByteArray &bytes) const
{
    Result result;
    result.path = path;
    std::unique_ptr<QSaveFile> file = m_factory ? m_factory(path) : std::make_unique<QSaveFile>(path);
    // Unbuffered: a buffered QSaveFile leaves the last write to commit(),
    // which renames the short temporary file over the target even when that
    // final flush failed.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        result.error = QStringLiteral("cannot open %1 for writing: %2").arg(path, file->errorString());
        return result;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file->write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            result.error = QStringLiteral("short write to %1 (%2 of %3 bytes): %4")
                               .arg(path)
                               .arg(done)
                               .arg(bytes.size())
                               .arg(file->errorString());
            file->cancelWriting();
            return result;
        }
        done += n;
    }
    if (!file->flush()) {
        result.error = QStringLiteral("cannot flush %1: %2").arg(path, file->errorString());
        file->cancelWriting();
        return result;
    }
    // A full disk may only show when the data reaches it. A file system
    // without sync support (EINVAL) has nothing more to report.
    const int fd = file->handle();
    if (fd >= 0 && ::fsync(fd) != 0 && errno != EINVAL) {
        result.error = QStringLiteral("cannot sync %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        file->cancelWriting();
        return result;
    }
    if (!file->commit()) {
        result.error = QStringLiteral("cannot commit %1: %2").arg(path, file->errorString());
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace Platform
