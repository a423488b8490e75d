// The settings store's saves: a save that cannot reach the disk (a full
// file system, a file-size limit, a read-only folder, a folder where the
// file should be) leaves the old file as it was and is told once; the next
// start reads the last good state, and the next save that works writes
// everything. Quick changes fold into few saves, and no save holds the
// thread that made the change.
#include "platform/SettingsStore.h"

#include "FileSizeLimit.h"
#include "PrivateMounts.h"
#include "GuiStallDetector.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Platform::SettingsStore;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The state saved before the fault, and what is set while it lasts.
void setGoodState(SettingsStore &store)
{
    store.setValue(QStringLiteral("ui/locale"), QStringLiteral("en_US"));
    store.setValue(QStringLiteral("eq/activeSelection/source"), 2);
    store.setValue(QStringLiteral("eq/activeSelection/id"), QStringLiteral("12"));
}

const QString kLateKey = QStringLiteral("close/exitOnClose");
const QString kBigKey = QStringLiteral("DeviceConnection/LastThemeImage");
const QString kBigValue = QStringLiteral("/pictures/") + QString(6000, QLatin1Char('p'));

bool holdsGoodState(const SettingsStore &store)
{
    return store.value(QStringLiteral("ui/locale")).toString() == QLatin1String("en_US")
           && store.value(QStringLiteral("eq/activeSelection/source")).toInt() == 2
           && store.value(QStringLiteral("eq/activeSelection/id")).toString() == QLatin1String("12");
}

// One fault, start to end: 0 when every check held, else the number of the
// first that did not. `fault` makes the save fail and returns how to undo it.
int failedSaveRun(const QString &folder, const std::function<std::function<void()>(const QString &path)> &fault)
{
    const QString path = folder + QStringLiteral("/KAVRO.ini");
    {
        SettingsStore store(path);
        setGoodState(store);
        if (!store.flush())
            return 10;
    }
    const QByteArray old = contentOf(path);

    SettingsStore store(path);
    QSignalSpy failed(&store, &SettingsStore::saveFailed);
    std::function<void()> undo = fault(path);
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    store.setValue(kBigKey, kBigValue);
    if (store.flush())
        return 11; // reported saved
    store.setValue(kLateKey, false);
    store.flush();
    if (failed.count() != 1 || failed.first().value(0).toString().isEmpty())
        return 12; // not told, or told twice
    if (store.value(kLateKey, true).toBool() || store.value(kBigKey).toString() != kBigValue)
        return 13; // the state in memory lost
    const QFileInfo info(path);
    if (info.isFile() && contentOf(path) != old)
        return 14; // old file changed
    if (QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) != entries)
        return 15; // something left behind
    if (info.isFile() && !holdsGoodState(SettingsStore(path)))
        return 16; // the next start does not find the last good state

    undo();
    store.setValue(QStringLiteral("ui/locale"), QStringLiteral("zh_CN"));
    if (!store.flush())
        return 17;
    SettingsStore next(path);
    if (next.value(kBigKey).toString() != kBigValue || next.value(kLateKey, true).toBool()
        || next.value(QStringLiteral("ui/locale")).toString() != QLatin1String("zh_CN"))
        return 18; // the save that worked did not write everything
    return 0;
}

// In a child with its own mount namespace: 77 when that cannot be had here.
int inChild(const std::function<int()> &body) { return PrivateMounts::runInChild(body); }

// A small file system with one block left free once the file is there.
int fullFileSystem(const QByteArray &folder)
{
    if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=64k") != 0)
        return 77;
    const QString dir = QFile::decodeName(folder);
    return failedSaveRun(dir, [dir](const QString &) -> std::function<void()> {
        const QString fillerPath = dir + QStringLiteral("/.filler");
        QFile filler(fillerPath);
        if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
            filler.resize(filler.size() - 4096);
        }
        return [fillerPath] { QFile::remove(fillerPath); };
    });
}

// The folder read-only even for root: a read-only bind mount over it.
int readOnlyMount(const QByteArray &folder)
{
    const QString dir = QFile::decodeName(folder);
    return failedSaveRun(dir, [folder](const QString &) -> std::function<void()> {
        if (::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0
            || ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            ::_exit(77);
        return [folder] { ::umount2(folder.constData(), MNT_DETACH); };
    });
}

} // namespace

class TestSettingsStoreSaves : public QObject
{
    Q_OBJECT
private slots:
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void fullFileSystemKeepsOldFile();
    void readOnlyMountKeepsOldFile();
    void quickChangesFoldIntoFewSaves();
    void slowSavesNeverHoldTheChangingThread();
    void failedWriterLeavesNoScratch();
    void scratchLeftByACrashIsSwept();
};

void TestSettingsStoreSaves::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("file-size limit") << QStringLiteral("limit");
    QTest::newRow("read-only folder") << QStringLiteral("read-only");
    QTest::newRow("folder in place of the file") << QStringLiteral("folder");
}

void TestSettingsStoreSaves::failedSaveKeepsOldFile()
{
    QFETCH(QString, fault);
    if (fault == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("root writes in a read-only folder (readOnlyMountKeepsOldFile covers it)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<FileSizeLimit> limit;
    const int result = failedSaveRun(dir.path(), [&](const QString &path) -> std::function<void()> {
        if (fault == QLatin1String("limit")) {
            // Above the old file, below the new one.
            limit = std::make_unique<FileSizeLimit>(QFileInfo(path).size() + 200);
            return [&limit] { limit.reset(); };
        }
        if (fault == QLatin1String("read-only")) {
            QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            return [&dir] {
                QFile::setPermissions(dir.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            };
        }
        QFile::remove(path);
        QDir().mkpath(path + QStringLiteral("/inside"));
        return [path] { QDir(path).removeRecursively(); };
    });
    QCOMPARE(result, 0);
}

void TestSettingsStoreSaves::fullFileSystemKeepsOldFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const int result = inChild([folder] { return fullFileSystem(folder); });
    if (result == 77)
        QSKIP("no small file system can be mounted here");
    QCOMPARE(result, 0);
}

void TestSettingsStoreSaves::readOnlyMountKeepsOldFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const int result = inChild([folder] { return readOnlyMount(folder); });
    if (result == 77)
        QSKIP("no read-only mount can be made here");
    QCOMPARE(result, 0);
}

void TestSettingsStoreSaves::quickChangesFoldIntoFewSaves()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::atomic<int> writes{0};
    std::atomic<bool> held{true};
    SettingsStore::Options options;
    // The first save stays on the disk until the changes are made.
    options.writeFile = [&](const QString &path, const QByteArray &bytes) {
        ++writes;
        while (held)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Platform::AtomicFileWriter().write(path, bytes);
    };
    const QString path = dir.filePath(QStringLiteral("KAVRO.ini"));
    SettingsStore store(path, options);
    store.setValue(QStringLiteral("eq/activeSelection/id"), QStringLiteral("first"));
    QTRY_COMPARE(writes.load(), 1);
    for (int i = 0; i < 20; ++i) {
        store.setValue(QStringLiteral("eq/activeSelection/id"), QString::number(i));
        QCoreApplication::processEvents(); // each change in a turn of its own
    }
    held = false;
    QVERIFY(store.flush());
    QCOMPARE(writes.load(), 2); // the first, and the newest of the twenty
    QCOMPARE(SettingsStore(path).value(QStringLiteral("eq/activeSelection/id")).toString(), QStringLiteral("19"));
}

void TestSettingsStoreSaves::slowSavesNeverHoldTheChangingThread()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SettingsStore::Options options;
    options.writeFile = [](const QString &path, const QByteArray &bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a loaded disk's sync
        return Platform::AtomicFileWriter().write(path, bytes);
    };
    SettingsStore store(dir.filePath(QStringLiteral("KAVRO.ini")), options);
    QSignalSpy saved(&store, &SettingsStore::saved);
    GuiStallDetector stalls;
    stalls.start();
    for (int i = 0; i < 3; ++i) {
        store.setValue(QStringLiteral("startup/autoRunEnabled"), i % 2 == 0);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), i + 1, 5000);
    }
    const qint64 gap = stalls.longestGapMs();
    stalls.stop();
    QVERIFY2(gap < GuiStallDetector::bound(), qPrintable(QStringLiteral("stalled for %1 ms").arg(gap)));
}

void TestSettingsStoreSaves::failedWriterLeavesNoScratch()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SettingsStore::Options options;
    options.writeFile = [](const QString &path, const QByteArray &) {
        Platform::AtomicFileWriter::Result r;
        r.path = path;
        r.error = QStringLiteral("cannot sync: Input/output error");
        return r;
    };
    const QString path = dir.filePath(QStringLiteral("KAVRO.ini"));
    SettingsStore store(path, options);
    QSignalSpy failed(&store, &SettingsStore::saveFailed);
    store.setValue(QStringLiteral("ui/locale"), QStringLiteral("en_US"));
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(failed.first().value(0).toString().contains(QLatin1String("Input/output error")));
    QVERIFY(store.lastSaveFailed());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("KAVRO.ini")});
    QCOMPARE(QFileInfo(path).size(), 0);
}

// A run that ended mid-save left its scratch folder; the next start sweeps
// it, and only it: a young one may be another copy's save under way, and a
// folder of the name holding more than files is not ours.
void TestSettingsStoreSaves::scratchLeftByACrashIsSwept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto makeScratch = [&](const QString &name, qint64 ageSecs, bool withSubfolder) {
        const QString folder = dir.filePath(name);
        if (!QDir().mkpath(folder))
            return false;
        QFile draft(folder + QStringLiteral("/draft.ini"));
        if (!draft.open(QIODevice::WriteOnly) || draft.write("[ui]\nlocale=en_US\n") < 0)
            return false;
        draft.close();
        if (withSubfolder && !QDir().mkpath(folder + QStringLiteral("/inner")))
            return false;
        const timespec times[2] = {{::time(nullptr) - ageSecs, 0}, {::time(nullptr) - ageSecs, 0}};
        return ::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0) == 0;
    };
    QVERIFY(makeScratch(QStringLiteral(".KAVRO.ini-a1B2c3"), 2 * 3600, false));
    QVERIFY(makeScratch(QStringLiteral(".KAVRO.ini-d4E5f6"), 60, false));
    QVERIFY(makeScratch(QStringLiteral(".KAVRO.ini-g7H8i9"), 2 * 3600, true));
    QVERIFY(makeScratch(QStringLiteral(".Other.ini-j1K2l3"), 2 * 3600, false));

    const QString path = dir.filePath(QStringLiteral("KAVRO.ini"));
    SettingsStore store(path);
    QSignalSpy saved(&store, &SettingsStore::saved);
    store.setValue(QStringLiteral("ui/locale"), QStringLiteral("zh_CN"));
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 5000);
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left, (QStringList{QStringLiteral(".KAVRO.ini-d4E5f6"), QStringLiteral(".KAVRO.ini-g7H8i9"),
                                QStringLiteral(".Other.ini-j1K2l3"), QStringLiteral("KAVRO.ini")}));
}

QTEST_GUILESS_MAIN(TestSettingsStoreSaves)
#include "tst_SettingsStoreSaves.moc"
