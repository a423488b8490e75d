/*
 * Exercises BoundedFileReader and AtomicFileWriter on real files in temporary folders. The read
 * tests set a cap of 4096 bytes and check the status or the bytes returned for special files, a
 * missing one, links and a file exactly as long as the cap. The write tests make a write fail,
 * through a file size limit or a full tmpfs mounted in a child process, and check that the old
 * content survives with no extra file beside it. The child reports through its exit code, which
 * the parent turns into a pass, a skip or a failure.
 */
#include "platform/AtomicFileWriter.h"
#include "platform/BoundedFileReader.h"

#include "FileSizeLimit.h"
#include "PrivateMounts.h"
#include "GuiStallDetector.h"
#include "HostileFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Platform;

namespace {

// A file that cannot be opened gives a marker text instead of an empty array, so that it cannot
// pass for an empty file in a comparison.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// WriteOnly empties a file that exists already. QFile buffers the bytes and flushes them when f
// goes out of scope, so callers find them on disk.
bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// In a child with its own mount namespace: 77 when no small file system
// can be mounted here.
int fullFileSystemChild(const QByteArray &folder)
{
    if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=64k") != 0)
        return 77;

    const QString dir = QFile::decodeName(folder);
    const QString target = dir + QStringLiteral("/slot.json");
    if (!putFile(target, "old slot"))
        return 2;
    // The old slot is written before this filler, while there is still room. Unbuffered, each
    // write goes straight to the file system, so the loop below stops when the space really runs
    // out. With 4 KiB pages, 64k is 16 pages: one for slot.json and at most 15 for the filler.
    QFile filler(dir + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 2;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    filler.close();

    // The 2000 new bytes need a page of their own, and the filler has left none.
    const AtomicFileWriter::Result written = AtomicFileWriter().write(target, QByteArray(2000, 'n'));
    if (written.ok || written.error.isEmpty())
        return 3; // reported done
    if (contentOf(target) != "old slot")
        return 4; // old file lost
    const QStringList left = QDir(dir).entryList(QDir::Files);
    // The two expected files are slot.json and filler.
    if (left.size() != 2)
        return 5; // temporary file left behind
    return 0;
}

} // namespace

class TestLocalFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void refusesHostileFiles_data();
    void refusesHostileFiles();
    void readsRegularFileWithinCap_data();
    void readsRegularFileWithinCap();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void fullFileSystemKeepsOldFile();

private:
    // Shared by all rows and removed with the test object, so a file made for one row is still
    // there in the next.
    QTemporaryDir m_dir;
};

void TestLocalFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestLocalFiles::refusesHostileFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    using S = BoundedFileReader::Status;
    QTest::newRow("named pipe") << "fifo" << int(S::NotRegular);
    QTest::newRow("link to a named pipe") << "fifo-link" << int(S::NotRegular);
    QTest::newRow("link to /dev/zero") << "zero" << int(S::NotRegular);
    QTest::newRow("link to /dev/urandom") << "urandom" << int(S::NotRegular);
    QTest::newRow("folder") << "folder" << int(S::NotRegular);
    QTest::newRow("over the cap") << "large" << int(S::TooLarge);
    QTest::newRow("missing") << "missing" << int(S::Missing);
}

void TestLocalFiles::refusesHostileFiles()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    const QString path = m_dir.filePath(kind);
    if (kind != QLatin1String("missing"))
        QVERIFY(HostileFile::make(kind, path, 4097));

    // The read runs on this thread, so one that waits on a pipe would hold up the event loop. The
    // detector starts first, and the short wait after the read lets the loop run again before the
    // longest gap is taken.
    GuiStallDetector detector;
    detector.start();
    const BoundedFileReader::Result result = BoundedFileReader(4096).read(path);
    QTest::qWait(50);
    QCOMPARE(int(result.status), status);
    QVERIFY(result.bytes.isEmpty());
    QVERIFY2(result.error.contains(path), qPrintable(result.error));
    QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());
    if (kind == QLatin1String("large"))
        QCOMPARE(contentOf(path).size(), 4097); // left as it was
}

void TestLocalFiles::readsRegularFileWithinCap_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<int>("links");
    QTest::addColumn<bool>("read");
    using L = BoundedFileReader::Links;
    QTest::newRow("plain file") << false << int(L::NoLinks) << true;
    QTest::newRow("link followed") << true << int(L::Follow) << true;
    QTest::newRow("link refused") << true << int(L::NoLinks) << false;
}

void TestLocalFiles::readsRegularFileWithinCap()
{
    QFETCH(bool, throughLink);
    QFETCH(int, links);
    QFETCH(bool, read);
    const QString file = m_dir.filePath(QStringLiteral("exact"));
    const QByteArray bytes(4096, 'k');
    QVERIFY(putFile(file, bytes));
    QString path = file;
    if (throughLink) {
        path = m_dir.filePath(QStringLiteral("exact-link"));
        // The link from the row before may still be there, and QFile::link does not replace an
        // existing name. Removing it leaves the file it points to alone.
        QFile::remove(path);
        QVERIFY(QFile::link(file, path));
    }
    // The file has 4096 bytes, the same as the cap, and must be read whole; the 4097 bytes of the
    // "over the cap" row are refused. Together they fix the cap as inclusive.
    const BoundedFileReader::Result result = BoundedFileReader(4096, BoundedFileReader::Links(links)).read(path);
    QCOMPARE(result.ok(), read);
    QCOMPARE(result.bytes, read ? bytes : QByteArray());
}

void TestLocalFiles::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<int>("newBytes");
    QTest::newRow("past the limit at once") << 300;
    QTest::newRow("past the limit in the last block") << 20000;
}

void TestLocalFiles::failedWriteKeepsOldFile()
{
    QFETCH(int, newBytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("slot.json"));
    const QByteArray old = "{\"name\": \"old\"}";
    QVERIFY(putFile(target, old));

    AtomicFileWriter::Result written;
    {
        // The limit covers this block alone. The old content, 15 bytes, was written before it, and
        // both row sizes, 300 and 20000, exceed the 64 given here.
        FileSizeLimit limit(64);
        QVERIFY(limit.ok());
        written = AtomicFileWriter().write(target, QByteArray(newBytes, 'n'));
    }
    QVERIFY(!written.ok);
    QVERIFY2(written.error.contains(target), qPrintable(written.error));
    QCOMPARE(contentOf(target), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("slot.json")});

    // Once there is room again, the same writer goes through.
    QVERIFY(AtomicFileWriter().write(target, QByteArray(newBytes, 'n')).ok);
    QCOMPARE(contentOf(target), QByteArray(newBytes, 'n'));
}

void TestLocalFiles::fullFileSystemKeepsOldFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    // Mounting happens in a child so that this process keeps its own view of the file system. Code
    // 2 means the set-up failed, and 3 that the writer claimed success or gave no error text.
    const int code = PrivateMounts::runInChild([&folder] { return fullFileSystemChild(folder); });
    if (code == 77)
        QSKIP("no small file system can be mounted here");
    QCOMPARE(code, 0);
}

QTEST_GUILESS_MAIN(TestLocalFiles)
#include "tst_LocalFiles.moc"
