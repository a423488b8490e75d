#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

namespace Platform {

// Writes a file the program keeps for itself (a slot, an export, a cache)
// through a temporary file beside it, renamed over the target. Nothing is
// buffered: every write, the flush, the one sync and the rename are
// checked, and any failure removes the temporary file, so the target keeps
// its old bytes and the caller hears why. It blocks on the disk: callers on
// the GUI thread go through FileWriteQueue.
class AtomicFileWriter
{
public:
    struct Result
    {
        bool ok = false;
        QString path;
        QString error; // empty on success

        explicit operator bool() const { return ok; }
    };

    // Tests hand in a file whose device fails part way; it is opened on the
    // temporary file's descriptor.
    using FileFactory = std::function<std::unique_ptr<QFile>()>;

    // A file written in pieces as they come (a download, on a worker): each
    // append is checked, and commit() ends it as write() does, with the one
    // sync and the rename. Dropped without a commit, the temporary file goes
    // and the target keeps what it had.
    class Stream
    {
    public:
        ~Stream();
        Stream(const Stream &) = delete;
        Stream &operator=(const Stream &) = delete;

        bool append(const char *data, qint64 size, QString *error);
        // Added to the file's permissions before it takes the target's name.
        bool addPermissions(QFileDevice::Permissions permissions, QString *error);
        Result commit();
        void discard();

    private:
        friend class AtomicFileWriter;
        Stream() = default;

        QString m_path;
        QByteArray m_temporary;
        std::unique_ptr<QFile> m_file;
        int m_fd = -1;
    };

    explicit AtomicFileWriter(FileFactory factory = {});

    Result write(const QString &path, const QByteArray &bytes) const;
    // Null, with `error` filled, when the temporary file cannot be made.
    std::unique_ptr<Stream> open(const QString &path, QString *error) const;

private:
    FileFactory m_factory;
};

} // namespace Platform
