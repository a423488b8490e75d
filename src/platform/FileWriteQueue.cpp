/*
 * Callers hand in jobs from their own threads and one writer thread carries them out, with a mutex
 * around the table of entries and the list of waiting paths. A path goes from that list into
 * flight, and its entry is dropped once nothing newer stands behind it, so an empty table means
 * idle. The disk work runs with the mutex released, which lets callers queue or look up bytes
 * meanwhile. Outcomes leave the writer thread as queued calls and need an event loop on the
 * queue's thread.
 */
#include "platform/FileWriteQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <chrono>

namespace Platform {

FileWriteQueue::FileWriteQueue(AtomicFileWriter writer, QObject *parent)
    : QObject(parent)
    , m_writer(std::move(writer))
{
    m_thread = std::thread([this] { run(); });
}

FileWriteQueue::~FileWriteQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // run() returns only when no path is waiting, so this join lasts until the remaining jobs have
    // been carried out.
    m_thread.join();
}

FileWriteQueue &FileWriteQueue::shared()
{
    static std::mutex guard;
    static QPointer<FileWriteQueue> queue;
    std::lock_guard<std::mutex> lock(guard);
    if (!queue) {
        QCoreApplication *app = QCoreApplication::instance();
        Q_ASSERT(app);
        queue = new FileWriteQueue(AtomicFileWriter());
        // Outcomes are told on the GUI thread, whoever asked first.
        if (app) {
            // A QObject cannot take a parent that lives on another thread, so the move comes
            // before setParent().
            queue->moveToThread(app->thread());
            queue->setParent(app);
        }
    }
    return *queue;
}

QString FileWriteQueue::key(const QString &path)
{
    // Spellings of one path must meet in one entry: "/a/b/../c" and "/a/c" both give "/a/c".
    // Symbolic links are not resolved.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void FileWriteQueue::write(const QString &path, const QByteArray &bytes, QObject *context, Done done)
{
    enqueue(path, Job{false, bytes}, context, std::move(done));
}

void FileWriteQueue::remove(const QString &path, QObject *context, Done done)
{
    enqueue(path, Job{true, QByteArray()}, context, std::move(done));
}

void FileWriteQueue::enqueue(const QString &path, Job job, QObject *context, Done done)
{
    const QString k = key(path);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Entry &entry = m_entries[k];
        // Keeps a path in m_order at most once: a second job before the first starts takes over
        // its place. During a write queued is empty, so a newer job lines up again at the end.
        if (!entry.queued)
            m_order.append(k);
        entry.queued = std::move(job);
        if (done)
            entry.waiting.push_back(Waiter{context, context != nullptr, std::move(done)});
    }
    m_wake.notify_one();
}

std::optional<QByteArray> FileWriteQueue::pendingBytes(const QString &path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.constFind(key(path));
    if (it == m_entries.constEnd())
        return std::nullopt;
    // The queued job is newer than the one in flight, so a queued removal hides bytes still being
    // written.
    const std::optional<Job> &newest = it->queued ? it->queued : it->inFlight;
    if (!newest || newest->remove)
        return std::nullopt;
    return newest->bytes;
}

QStringList FileWriteQueue::pendingPathsIn(const QString &folder) const
{
    const QString dir = key(folder);
    QStringList out;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        const std::optional<Job> &newest = it->queued ? it->queued : it->inFlight;
        // Direct children only: for "/a", "/a/x" is listed and "/a/b/x" is not.
        if (newest && !newest->remove && QFileInfo(it.key()).absolutePath() == dir)
            out.append(it.key());
    }
    return out;
}

bool FileWriteQueue::waitForIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto idle = [this] { return m_entries.isEmpty(); };
    if (timeoutMs < 0) {
        m_idle.wait(lock, idle);
        return true;
    }
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
}

void FileWriteQueue::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_order.isEmpty(); });
        if (m_order.isEmpty())
            return; // stopping, and everything is written
        const QString path = m_order.takeFirst();
        Entry &entry = m_entries[path];
        // Stays in the entry during the unlocked write, where pendingBytes() still finds it; the
        // writer works on a copy.
        entry.inFlight = std::move(entry.queued);
        entry.queued.reset();
        // Taken before unlocking: whoever joins during the write waits for the next job instead.
        std::vector<Waiter> waiters = std::move(entry.waiting);
        entry.waiting.clear();
        const Job job = *entry.inFlight;

        lock.unlock();
        const Result result = perform(path, job);
        lock.lock();

        // Looked up afresh, since inserts made while unlocked may have rehashed the table.
        Entry &after = m_entries[path];
        after.inFlight.reset();
        if (!after.queued)
            m_entries.remove(path);
        if (!waiters.empty() && !m_stopping) {
            QMetaObject::invokeMethod(
                this, [this, result, waiters = std::move(waiters)] { deliver(result, waiters); },
                Qt::QueuedConnection);
        }
        if (m_entries.isEmpty())
            m_idle.notify_all();
    }
}

FileWriteQueue::Result FileWriteQueue::perform(const QString &path, const Job &job) const
{
    if (!job.remove)
        return m_writer.write(path, job.bytes);
    Result result;
    result.path = path;
    QFile file(path);
    if (file.exists() && !file.remove()) {
        result.error = QStringLiteral("cannot remove %1: %2").arg(path, file.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

void FileWriteQueue::deliver(const Result &result, const std::vector<Waiter> &waiters)
{
    for (const Waiter &w : waiters) {
        // A null pointer could also mean that no context was given; hasContext tells the two
        // apart.
        if (w.hasContext && !w.context)
            continue;
        w.done(result);
    }
}

} // namespace Platform
