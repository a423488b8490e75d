/*
 * Tests a queue that writes files on a thread of its own and reports outcomes on the caller's
 * thread. Where timing or failure matters, the tests inject a writer whose files share a Disk, so
 * they can hold a write at a known point, queue more work behind it, then open the gate and
 * compare what reached the directory. waitForIdle covers the disk work only; callbacks need the
 * event loop to turn as well.
 */
#include "platform/FileWriteQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using Platform::AtomicFileWriter;
using Platform::FileWriteQueue;

namespace {

// Files whose writes wait at the gate until the test opens it, as on a
// slow disk, and which fail while `failing` is set; counts the files opened.
struct Disk
{
    // Atomic because the test thread sets the flags while the queue's thread reads them inside
    // writeData.
    std::atomic<bool> open{true};
    std::atomic<bool> failing{false};
    std::atomic<int> files{0};
};

class TestFile : public QFile
{
public:
    explicit TestFile(std::shared_ptr<Disk> disk)
        : m_disk(std::move(disk))
    {
        // Counts at construction, so a count of 1 tells the test that the first write has been
        // taken up and later ones queue behind it.
        ++m_disk->files;
    }

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        while (!m_disk->open)
            QThread::msleep(1);
        if (m_disk->failing) {
            setErrorString(QStringLiteral("simulated device failure"));
            return -1;
        }
        return QFile::writeData(data, len);
    }

private:
    std::shared_ptr<Disk> m_disk;
};

AtomicFileWriter writerOn(const std::shared_ptr<Disk> &disk)
{
    // Makes a new file at each call; the captured pointer keeps the Disk alive as long as the
    // writer can still be called.
    return AtomicFileWriter([disk] { return std::make_unique<TestFile>(disk); });
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Outcome
{
    bool ok = false;
    QString error;
    QThread *thread = nullptr;
};

} // namespace

class TestFileWriteQueue : public QObject
{
    Q_OBJECT
private slots:
    void newestWriteWins();
    void failedWriteKeepsTheOldFile();
    void goneContextHearsNothing();
    void removalKeepsItsPlace();
};

// While one write of a file is on the disk, later ones fold into the
// newest; readers get the newest bytes from memory; every caller hears the
// outcome on the queue's thread.
void TestFileWriteQueue::newestWriteWins()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("slot.json"));
    auto disk = std::make_shared<Disk>();
    disk->open = false;
    FileWriteQueue queue(writerOn(disk));
    QList<Outcome> outcomes;
    const auto record = [&outcomes](const FileWriteQueue::Result &r) {
        outcomes.append(Outcome{r.ok, r.error, QThread::currentThread()});
    };
    QObject context;
    queue.write(path, "first", &context, record);
    QTRY_COMPARE(disk->files.load(), 1); // on the disk, held at the gate
    for (const char *bytes : {"second", "third", "fourth"}) {
        queue.write(path, bytes, &context, record);
        QCOMPARE(queue.pendingBytes(path), std::optional<QByteArray>(bytes));
    }
    QCOMPARE(queue.pendingPathsIn(dir.path()), QStringList{path});
    QVERIFY(!queue.pendingBytes(dir.filePath(QStringLiteral("other.json"))));
    // The target does not appear until its write is complete.
    QCOMPARE(contentOf(path), QByteArray("<missing>"));

    disk->open = true;
    QVERIFY(queue.waitForIdle(10000));
    QCOMPARE(contentOf(path), QByteArray("fourth"));
    QCOMPARE(disk->files.load(), 2); // "first", then "fourth" alone
    QVERIFY(!queue.pendingBytes(path));
    // The outcomes are posted to this thread, so they may still be under way when the queue is
    // idle. Four are due although only two writes ran: callers whose bytes were replaced hear the
    // outcome too.
    QTRY_COMPARE(outcomes.size(), 4);
    for (const Outcome &o : outcomes) {
        QVERIFY(o.ok);
        QCOMPARE(o.thread, QThread::currentThread());
    }
    // Listing hidden files too shows that no temporary file stays behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("slot.json")});
}

void TestFileWriteQueue::failedWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("slot.json"));
    const QByteArray old = "{\"name\": \"old\"}\n";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(old), old.size());
    }
    auto disk = std::make_shared<Disk>();
    disk->failing = true;
    FileWriteQueue queue(writerOn(disk));
    QList<Outcome> outcomes;
    QObject context;
    queue.write(path, QByteArray(5000, 'n'), &context, [&outcomes](const FileWriteQueue::Result &r) {
        outcomes.append(Outcome{r.ok, r.error, QThread::currentThread()});
    });
    QTRY_COMPARE(outcomes.size(), 1);
    QVERIFY(!outcomes.first().ok);
    QVERIFY2(outcomes.first().error.contains(path), qPrintable(outcomes.first().error));
    QCOMPARE(outcomes.first().thread, QThread::currentThread());
    QCOMPARE(contentOf(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("slot.json")});
    // A failed write is dropped, not kept for another try, and the queue goes on to accept new
    // work.
    QVERIFY(!queue.pendingBytes(path));

    disk->failing = false;
    queue.write(path, "new");
    QVERIFY(queue.waitForIdle(10000));
    QCOMPARE(contentOf(path), QByteArray("new"));
}

void TestFileWriteQueue::goneContextHearsNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("export.json"));
    FileWriteQueue queue;
    int heard = 0;
    {
        QObject context;
        queue.write(path, "bytes", &context, [&heard](const FileWriteQueue::Result &) { ++heard; });
        // Waits for the write without running the callback, which still needs this thread's event
        // loop; the context is gone before that turns.
        QVERIFY(queue.waitForIdle(10000));
    }
    QCoreApplication::processEvents();
    QCOMPARE(heard, 0);
    QCOMPARE(contentOf(path), QByteArray("bytes")); // written all the same
}

// A removal queued after a write runs after it, so the last choice holds.
void TestFileWriteQueue::removalKeepsItsPlace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("entry.desktop"));
    auto disk = std::make_shared<Disk>();
    disk->open = false;
    FileWriteQueue queue(writerOn(disk));
    queue.write(path, "on");
    QTRY_COMPARE(disk->files.load(), 1);
    queue.remove(path);
    // The queued removal already hides the bytes of the write in progress, so a reader is not
    // given content that is about to go.
    QVERIFY(!queue.pendingBytes(path));
    disk->open = true;
    QVERIFY(queue.waitForIdle(10000));
    QVERIFY(!QFile::exists(path));

    // The reverse order, starting from a file that is already gone: the removal must not stop the
    // queue or undo the later write.
    queue.remove(path);
    queue.write(path, "on again");
    QVERIFY(queue.waitForIdle(10000));
    QCOMPARE(contentOf(path), QByteArray("on again"));
}

QTEST_GUILESS_MAIN(TestFileWriteQueue)
#include "tst_FileWriteQueue.moc"
