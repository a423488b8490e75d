#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Platform {

// Reads a local file the program keeps for itself (a slot, a key, a cache,
// an import) within a size cap. Only a regular file is read: a pipe, a
// device or a socket behind the name is refused before it is opened, and
// again on the opened descriptor, so no read ever waits or runs without end.
class BoundedFileReader
{
public:
    enum class Status {
        Read,       // `bytes` holds the whole file
        Missing,    // nothing of that name
        NotRegular, // a folder, pipe, device, socket (or, with NoLinks, a link)
        TooLarge,   // larger than the cap
        Failed,     // it could not be opened or read
    };

    struct Result
    {
        Status status = Status::Failed;
        QByteArray bytes;
        QString error; // empty when read

        bool ok() const { return status == Status::Read; }
        explicit operator bool() const { return ok(); }
    };

    enum class Links { Follow, NoLinks };

    explicit BoundedFileReader(qint64 maxBytes, Links links = Links::Follow);

    Result read(const QString &path) const;

    qint64 maxBytes() const { return m_maxBytes; }

private:
    qint64 m_maxBytes;
    Links m_links;
};

} // namespace Platform
