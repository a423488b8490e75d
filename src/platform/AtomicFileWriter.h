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

    explicit AtomicFileWriter(FileFactory factory = {});

    Result write(const QString &path, const QByteArray &bytes) const;

private:
    FileFactory m_factory;
};

} // namespace Platform
