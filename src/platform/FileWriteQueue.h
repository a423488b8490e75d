#pragma once

#include "platform/AtomicFileWriter.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Platform {

// The program's file writes, off the GUI thread: one writer thread saves
// each file through the atomic writer, the oldest file first. A file's
// newer write replaces one that has not started yet, so the newest bytes
// win and a burst of saves costs one sync. Each outcome comes back on the
// queue's own thread; a superseded write hears the outcome of the write
// that replaced it. Until a write is done, its bytes are what the file
// holds for a reader (pendingBytes).
class FileWriteQueue : public QObject
{
    Q_OBJECT
public:
    using Result = AtomicFileWriter::Result;
    using Done = std::function<void(const Result &)>;

    explicit FileWriteQueue(AtomicFileWriter writer = AtomicFileWriter(), QObject *parent = nullptr);
    // Writes what is still queued, then stops the thread; outcomes not yet
    // delivered are dropped.
    ~FileWriteQueue() override;

    // The program's queue, owned by the application object and drained
    // when it goes.
    static FileWriteQueue &shared();

    // Queues `bytes` for `path`. `done` runs on this queue's thread unless
    // `context` is gone by then.
    void write(const QString &path, const QByteArray &bytes, QObject *context = nullptr, Done done = {});
    // Queues the removal of `path` in the same order as its writes; a
    // missing file is removed already.
    void remove(const QString &path, QObject *context = nullptr, Done done = {});

    // The bytes of the newest write of `path` not yet done, if any (none
    // when the newest is a removal).
    std::optional<QByteArray> pendingBytes(const QString &path) const;
    // The files under `folder` with writes not yet done.
    QStringList pendingPathsIn(const QString &folder) const;

    // Blocks until every queued write is done (not its outcome delivered):
    // for tests and for the program's end.
    bool waitForIdle(int timeoutMs = -1);

private:
    struct Waiter
    {
        QPointer<QObject> context;
        bool hasContext = false;
        Done done;
    };
    struct Job
    {
        bool remove = false;
        QByteArray bytes;
    };
    struct Entry
    {
        std::optional<Job> queued;
        std::optional<Job> inFlight;
        std::vector<Waiter> waiting;
    };

    void enqueue(const QString &path, Job job, QObject *context, Done done);
    Result perform(const QString &path, const Job &job) const;
    void run();
    void deliver(const Result &result, const std::vector<Waiter> &waiters);
    static QString key(const QString &path);

    AtomicFileWriter m_writer;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QHash<QString, Entry> m_entries;
    QStringList m_order; // files with a queued write, oldest first
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace Platform
