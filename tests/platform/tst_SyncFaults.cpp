#include "platform/AtomicFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

using Platform::AtomicFileWriter;

// Run with the slow-sync library preloaded (testing/slowsync): its knobs
// are environment variables, read at every sync.
namespace {

using SyncCount = long (*)();

SyncCount syncCounter() { return reinterpret_cast<SyncCount>(dlsym(RTLD_DEFAULT, "kavro_test_sync_count")); }

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestSyncFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void oneSyncPerSave();
    void failedSyncIsReported_data();
    void failedSyncIsReported();
};

void TestSyncFaults::initTestCase()
{
    QVERIFY2(syncCounter(), "the slow-sync library is not preloaded");
}

void TestSyncFaults::cleanup()
{
    qunsetenv("KAVRO_TEST_SYNC_FAIL");
}

// The writer's own checked sync is the only one: a second, unchecked one
// would double the wait on a slow disk for nothing.
void TestSyncFaults::oneSyncPerSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("slot.json"));
    for (const QByteArray &bytes : {QByteArray("new file"), QByteArray("replaced")}) {
        const long before = syncCounter()();
        QVERIFY(AtomicFileWriter().write(target, bytes).ok);
        QCOMPARE(syncCounter()() - before, 1L);
        QCOMPARE(contentOf(target), bytes);
    }
}

void TestSyncFaults::failedSyncIsReported_data()
{
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("I/O error") << QByteArray("EIO");
    QTest::newRow("no space") << QByteArray("ENOSPC");
}

// The data may only fail as it reaches the disk: the save is refused and
// the old file stays byte for byte.
void TestSyncFaults::failedSyncIsReported()
{
    QFETCH(QByteArray, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("slot.json"));
    const QByteArray old = "{\"name\": \"old\"}\n";
    QVERIFY(putFile(target, old));

    qputenv("KAVRO_TEST_SYNC_FAIL", error);
    const AtomicFileWriter::Result written = AtomicFileWriter().write(target, QByteArray(3000, 'n'));
    qunsetenv("KAVRO_TEST_SYNC_FAIL");
    QVERIFY(!written.ok);
    QVERIFY2(written.error.contains(QStringLiteral("sync")) && written.error.contains(target), qPrintable(written.error));
    QCOMPARE(contentOf(target), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("slot.json")});
}

QTEST_GUILESS_MAIN(TestSyncFaults)
#include "tst_SyncFaults.moc"
