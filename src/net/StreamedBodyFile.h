#pragma once

#include "platform/AtomicFileWriter.h"

#include <QByteArray>
#include <QFileDevice>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class StreamedBodyFileWorker;
struct StreamedBodyFileShared;

// A transfer's body written to a file as it arrives, on a worker thread of
// its own: the thread that receives never writes, hashes or syncs. Every
// byte is hashed (SHA-256) as it is written. The file is the program's
// atomic writer's stream beside the target: only commit() replaces the
// target, and a cancel or a failure leaves it untouched. Tearing the
// object down cancels and waits for nothing.
class StreamedBodyFile : public QObject
{
    Q_OBJECT

public:
    enum class Failure { Write, Digest, Commit };
    Q_ENUM(Failure)

    // Tests hand in a file that writes slowly or fails.
    using SaveFileFactory = Platform::AtomicFileWriter::FileFactory;

    explicit StreamedBodyFile(const QString &path, QObject *parent = nullptr, SaveFileFactory factory = {});
    ~StreamedBodyFile() override;

    // Creates the temporary file beside the target; false with the reason.
    bool open(QString *error);
    QString path() const { return m_path; }

    // Queued for the worker. A reader stops taking bytes from its peer
    // while isBacklogged() and goes on at drained().
    void append(QByteArray bytes);
    bool isBacklogged() const;
    // Given to the file just before it is committed.
    void addPermissionsOnCommit(QFileDevice::Permissions permissions) { m_extraPermissions = permissions; }
    // Writes what is queued, then commits if the file's SHA-256 is
    // `expectedSha256` (raw bytes; nothing else matches, empty included).
    // One of committed() or failed() follows.
    void commit(const QByteArray &expectedSha256);
    void cancel();

signals:
    // After each MiB written, and once with the whole size before the commit.
    void progressed(qint64 bytesWritten);
    void drained();
    void committed(const QString &path, const QByteArray &sha256);
    void failed(StreamedBodyFile::Failure failure, const QString &error);

private:
    QString m_path;
    SaveFileFactory m_factory;
    std::shared_ptr<StreamedBodyFileShared> m_shared;
    StreamedBodyFileWorker *m_worker = nullptr; // lives on its own thread, deletes itself
    QFileDevice::Permissions m_extraPermissions;
    bool m_ended = false;
};
