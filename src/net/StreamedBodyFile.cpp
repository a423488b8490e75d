/*
 * Passes bytes from the calling thread to a worker on a second thread, which appends them to a
 * file stream, hashes them and finally commits or drops the stream. Calls go to the worker through
 * its event queue and come back as signals, so blocks and the closing commit or cancel run in the
 * order they were posted. Both sides share a small atomic struct, held by shared_ptr because
 * either may outlive the other. Nothing is accepted until open() has succeeded, nor after the
 * commit or cancel that ends it.
 */
#include "net/StreamedBodyFile.h"

#include "platform/AtomicFileWriter.h"

#include <QCryptographicHash>
#include <QList>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace {

// Bytes queued for the worker before the reader waits, and the level at
// which it goes on: the memory a fast peer and a slow disk can hold.
constexpr qint64 kHighBacklogBytes = 4 * 1024 * 1024;
// The gap between the levels keeps a reader from stopping and starting at every block: it pauses
// at 4 MiB and resumes below 1 MiB.
constexpr qint64 kLowBacklogBytes = 1024 * 1024;
constexpr qint64 kProgressStepBytes = 1024 * 1024;

// A worker's thread is deleted by the event loop once it has ended; the
// ones still there when the program ends (that loop gone) are ended and
// deleted here, after everything else has stopped.
class WorkerThreads
{
public:
    void add(QThread *thread)
    {
        // Forgets threads the event loop has already deleted, so the list does not grow with every
        // file opened.
        m_threads.removeIf([](const QPointer<QThread> &t) { return t.isNull(); });
        m_threads.append(thread);
    }
    ~WorkerThreads()
    {
        for (const QPointer<QThread> &thread : std::as_const(m_threads)) {
            if (thread) {
                // Deleting a QThread that still runs is fatal in Qt, so the wait comes first. It
                // ends only because a commit or cancel was posted to the worker, which quits the
                // thread's loop.
                thread->wait();
                delete thread.data();
            }
        }
    }

private:
    QList<QPointer<QThread>> m_threads; // GUI thread only
};
Q_GLOBAL_STATIC(WorkerThreads, workerThreads)

} // namespace

struct StreamedBodyFileShared
{
    // Bytes posted to the worker and not yet dealt with, whether they end up written or skipped.
    std::atomic<qint64> backlog{0};
    // Set when the backlog reaches the high level and cleared by the block that brings it under
    // the low one, so drained() goes out once per fill.
    std::atomic<bool> wasFull{false};
    // The worker sees this ahead of the queued cancel() call, so blocks still in the queue are
    // skipped rather than written.
    std::atomic<bool> cancelled{false};
};

class StreamedBodyFileWorker : public QObject
{
    Q_OBJECT

public:
    StreamedBodyFileWorker(std::unique_ptr<Platform::AtomicFileWriter::Stream> file,
                           std::shared_ptr<StreamedBodyFileShared> shared)
        : m_file(std::move(file)), m_shared(std::move(shared))
    {
    }

    void write(const QByteArray &bytes)
    {
        const qint64 n = bytes.size();
        if (m_file && !m_shared->cancelled)
            writeAll(bytes);
        // Skipped blocks are counted down too, or a waiting reader would never resume. fetch_sub()
        // returns the old value, hence the second subtraction: 1,100,000 less a block of 65,536 is
        // 1,034,464, under the low level of 1,048,576. The flag is cleared only once that holds.
        if (m_shared->backlog.fetch_sub(n) - n < kLowBacklogBytes && m_shared->wasFull.exchange(false))
            emit drained();
    }

    void commit(const QString &path, const QByteArray &expected, QFileDevice::Permissions extra)
    {
        // A missing file means a write failed earlier and failed() has already gone out; ending
        // through cancel() avoids a second report.
        if (!m_file || m_shared->cancelled)
            return cancel();
        emit progressed(m_written);
        const QByteArray digest = m_hash.result();
        if (digest != expected) {
            drop();
            emit failed(int(StreamedBodyFile::Failure::Digest), QStringLiteral("SHA-256 mismatch"));
            return end();
        }
        QString why;
        // Done before the commit, so the target never appears without these permissions.
        if (extra && !m_file->addPermissions(extra, &why)) {
            m_file.reset();
            emit failed(int(StreamedBodyFile::Failure::Commit), why);
            return end();
        }
        const Platform::AtomicFileWriter::Result result = m_file->commit();
        // Released before either signal, so whoever receives committed() does not find this worker
        // still holding the stream.
        m_file.reset();
        if (result)
            emit committed(path, digest);
        else
            emit failed(int(StreamedBodyFile::Failure::Commit), result.error);
        end();
    }

    void cancel()
    {
        drop();
        end();
    }

signals:
    void progressed(qint64 bytesWritten);
    void drained();
    void committed(const QString &path, const QByteArray &sha256);
    void failed(int failure, const QString &error);

private:
    void writeAll(const QByteArray &bytes)
    {
        QString why;
        // A failed append drops the stream, which makes write() pass over the blocks that follow.
        // Hash and count therefore cover accepted bytes only.
        if (!m_file->append(bytes.constData(), bytes.size(), &why)) {
            drop();
            emit failed(int(StreamedBodyFile::Failure::Write), why);
            return;
        }
        m_hash.addData(bytes);
        m_written += bytes.size();
        // Blocks of 64 KiB give a report at every sixteenth; a single block of 3 MiB gives one
        // report, not three.
        if (m_written - m_reported >= kProgressStepBytes) {
            m_reported = m_written;
            emit progressed(m_written);
        }
    }

    // The temporary file goes; the target keeps what it had.
    void drop() { m_file.reset(); }

    // Leaving the event loop raises QThread::finished, which sets off the deletions connected in
    // open().
    void end() { thread()->quit(); }

    std::unique_ptr<Platform::AtomicFileWriter::Stream> m_file;
    std::shared_ptr<StreamedBodyFileShared> m_shared;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_written = 0;
    qint64 m_reported = 0;
};

StreamedBodyFile::StreamedBodyFile(const QString &path, QObject *parent, SaveFileFactory factory)
    : QObject(parent), m_path(path), m_factory(std::move(factory)), m_shared(std::make_shared<StreamedBodyFileShared>())
{
}

StreamedBodyFile::~StreamedBodyFile() { cancel(); }

bool StreamedBodyFile::open(QString *error)
{
    // An object opens once. This refusal leaves *error as it was.
    if (m_worker || m_ended)
        return false;
    std::unique_ptr<Platform::AtomicFileWriter::Stream> file = Platform::AtomicFileWriter(m_factory).open(m_path, error);
    if (!file)
        return false;
    // Without a parent, so that destroying this object does not delete a thread still at work.
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("StreamedBodyFile"));
    m_worker = new StreamedBodyFileWorker(std::move(file), m_shared);
    m_worker->moveToThread(thread);
    // Both go once the worker has ended, whether or not this object is there.
    connect(thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    workerThreads->add(thread);
    // Sender and receiver live on different threads, so these signals are queued and arrive on
    // this object's thread. Destroying this object cuts the connections.
    connect(m_worker, &StreamedBodyFileWorker::progressed, this, &StreamedBodyFile::progressed);
    connect(m_worker, &StreamedBodyFileWorker::drained, this, &StreamedBodyFile::drained);
    connect(m_worker, &StreamedBodyFileWorker::committed, this, &StreamedBodyFile::committed);
    connect(m_worker, &StreamedBodyFileWorker::failed, this,
            [this](int failure, const QString &why) { emit failed(Failure(failure), why); });
    thread->start();
    return true;
}

void StreamedBodyFile::append(QByteArray bytes)
{
    if (!m_worker || m_ended || bytes.isEmpty())
        return;
    const qint64 n = bytes.size();
    // Counted before the block is posted, so the worker's subtraction cannot come first and take
    // the backlog below zero.
    if (m_shared->backlog.fetch_add(n) + n >= kHighBacklogBytes)
        m_shared->wasFull = true;
    // The lambda captures the worker and not `this`, since it may run after this object is gone.
    StreamedBodyFileWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, bytes = std::move(bytes)] { worker->write(bytes); },
                              Qt::QueuedConnection);
}

bool StreamedBodyFile::isBacklogged() const { return m_shared->backlog >= kHighBacklogBytes; }

void StreamedBodyFile::commit(const QByteArray &expectedSha256)
{
    if (!m_worker || m_ended)
        return;
    // From here on nothing more is posted: once the worker has handled this call, its thread quits
    // and m_worker may point to a deleted object.
    m_ended = true;
    StreamedBodyFileWorker *worker = m_worker;
    const QString path = m_path;
    const QFileDevice::Permissions extra = m_extraPermissions;
    QMetaObject::invokeMethod(worker, [worker, path, expectedSha256, extra] { worker->commit(path, expectedSha256, extra); },
                              Qt::QueuedConnection);
}

void StreamedBodyFile::cancel()
{
    // Set even after commit() was called: a commit still waiting in the queue then turns into a
    // cancel, while one already past its check carries on.
    m_shared->cancelled = true;
    if (!m_worker || m_ended)
        return;
    m_ended = true;
    StreamedBodyFileWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->cancel(); }, Qt::QueuedConnection);
}

#include "StreamedBodyFile.moc"
