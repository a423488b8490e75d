#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <functional>
#include <memory>

namespace Platform {

// Writes a file the program keeps for itself (a slot, an export, a cache)
// through a temporary file renamed over the target. Nothing is buffered:
// every write, the flush and the sync are checked, and any failure cancels
// the save, so the target keeps its old bytes and the caller hears why.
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

    // Tests hand in a save file that fails part way.
    using SaveFileFactory = std::function<std::unique_ptr<QSaveFile>(const QString &path)>;

    explicit AtomicFileWriter(SaveFileFactory factory = {});

    Result write(const QString &path, const QByteArray &bytes) const;

private:
    SaveFileFactory m_factory;
};

} // namespace Platform
