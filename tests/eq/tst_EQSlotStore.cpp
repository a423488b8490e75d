/*
 * Drives EQSlotStore against real JSON files in a temporary data folder and checks both what the
 * store holds in memory and what ends up on disk. Saves go through a write queue: a save call
 * answers at once, the file changes later, and the real outcome arrives through a callback once
 * the event loop runs. Tests therefore settle the queue before they read the folder or the
 * collected outcomes. Failing and slow disks are simulated by giving a store its own queue, whose
 * writer creates special QFile subclasses. The folder is emptied before each test, so a test
 * builds its own starting state.
 */
#include "eq/EQPresetDocument.h"
#include "eq/EQSlotStore.h"

#include "FileSizeLimit.h"
#include "GuiStallDetector.h"
#include "HostileFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace EQPresetDocument;

namespace {

// A save file whose device fails after `budget` bytes, the way a full disk
// or a pulled drive fails a write half way.
class FailingFile : public QFile
{
public:
    // The budget belongs to one file object and counts the bytes it may still accept over its
    // whole life, not per write call.
    explicit FailingFile(qint64 budget)
        : m_budget(budget)
    {
    }

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        // With a budget of 100 and a write of 250 bytes, the first call passes on 100 and returns
        // 100, a short count; a further call finds 0 left and returns -1. A budget of 0 fails the
        // very first call.
        if (m_budget <= 0) {
            // The base class is not called on this path, so the device has to set its own error
            // text.
            setErrorString(QStringLiteral("simulated device failure"));
            return -1;
        }
        const qint64 n = qMin(len, m_budget);
        m_budget -= n;
        return QFile::writeData(data, n);
    }

private:
    qint64 m_budget;
};

// The factory captures the budget by value and builds a new device per file, so each file fails on
// its own count. Ten queued files with a budget of 10 give ten failures, not one.
Platform::AtomicFileWriter failingWriter(qint64 budget)
{
    return Platform::AtomicFileWriter([budget] { return std::make_unique<FailingFile>(budget); });
}

// A file whose writes wait until the test opens the gate, so that saves
// stay queued as on a slow disk.
struct Gate
{
    // Atomic because the test's thread sets it while the thread doing the write polls it.
    std::atomic<bool> open{false};
};

class GatedFile : public QFile
{
public:
    // Shared ownership keeps the gate alive for as long as a file may still poll it, even if the
    // test has already returned.
    explicit GatedFile(std::shared_ptr<Gate> gate)
        : m_gate(std::move(gate))
    {
    }

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        // Has no timeout: a gate that stays closed holds the writing thread here for good, so the
        // test must open it on each way out.
        while (!m_gate->open)
            QThread::msleep(1);
        return QFile::writeData(data, len);
    }

private:
    std::shared_ptr<Gate> m_gate;
};

// Every queued write done and its outcome delivered.
void settle(Platform::FileWriteQueue &queue = Platform::FileWriteQueue::shared())
{
    // The order matters: the writes have to finish first, then the event loop hands their outcomes
    // to the callbacks on this thread. A timeout marks the test as failed but returns from this
    // helper only, so the caller carries on.
    QVERIFY(queue.waitForIdle(10000));
    QCoreApplication::processEvents();
}

// Collects the outcomes a store reports.
struct Outcomes
{
    // Held by shared pointer so that a callback which fires late still appends to a live list, and
    // so that sinks from one Outcomes share one list.
    std::shared_ptr<QList<EQSaveResult>> list = std::make_shared<QList<EQSaveResult>>();
    EQSlotStore::SaveDone sink() const
    {
        return [l = list](const EQSaveResult &r) { l->append(r); };
    }
};

// Root reads any file whatever its mode; drop that from this process
// while a test needs a file that cannot be opened.
bool setDacOverride(bool on)
{
    // A pid of 0 means the calling thread. Version 3 of the interface uses two data blocks of 32
    // capabilities each; both capabilities handled here have numbers below 32, so they sit in the
    // first block.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // Changes only the effective set. The permitted set stays as it was, which is what lets a
    // later call with true raise the bits again. Without those permitted bits, as for an ordinary
    // user, raising adds nothing.
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        const quint32 bit = 1u << cap;
        if (on)
            data[0].effective |= data[0].permitted & bit;
        else
            data[0].effective &= ~bit;
    }
    return syscall(SYS_capset, &header, data) == 0;
}

// Marks band 0 with a gain and band 4 with a type and a Q, so a round trip that mixes up bands or
// fields shows. Tests that write the file by hand insert "sort" themselves; those that go through
// the store pass the slot index instead.
QJsonObject bandsDocument(double firstGain, const QString &name = QString())
{
    QList<EQBandSlot> bands = defaultBandSlots();
    bands[0].gainDb = firstGain;
    bands[4].typeName = QStringLiteral("High Shelf");
    bands[4].q = 1.25;
    return buildPresetJson(bands, name, 0, false);
}

} // namespace

// Qt Test runs the private slots in the order declared, with init and cleanup around each test and
// each data row. A function ending in _data supplies the rows for the test of the same name.
class TestSlotStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyFolderGetsTenDefaultSlots();
    void tenSlotsRoundTrip();
    void rejectedFilesAreMovedAsideNeverDeleted();
    void duplicatesKeepTheNewest();
    void equalTimesAreBrokenByName();
    void defaultNameIsDroppedOnDisk();
    void unreadableFileIsLeftAlone();
    void invalidDocumentIsNotOffered();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void failedDefaultWriteIsReported();
    void fileSizeLimitKeepsTheOldSlot();
    void hostileFilesAreRefused_data();
    void hostileFilesAreRefused();
    void importedPresetIsStored();
    void curveLoadFallbacks();
    void queuedSaveIsReadBack();

private:
    // Spells out the path the store derives from the data location, so it has to match the
    // organization and application names set in initTestCase.
    QString folder() const { return m_data.path() + QStringLiteral("/KavroTest/tst_eq_slotstore/CustomEQ"); }
    QString file(const QString &name) const { return folder() + QLatin1Char('/') + name; }
    void writeRaw(const QString &name, const QByteArray &bytes, const QDateTime &modified = {});
    QByteArray readRaw(const QString &name) const;
    // Lists plain files sorted by name; folders are not counted.
    QStringList entries() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir m_data;
};

void TestSlotStore::initTestCase()
{
    QVERIFY(m_data.isValid());
    // Has to be set before a store works out its folder, since QStandardPaths reads this variable
    // on Linux.
    qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("KavroTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_eq_slotstore"));
    // If the redirection did not take, this fails the setup and Qt Test skips the tests, so no
    // store writes into the user's own data folder.
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).startsWith(m_data.path()));
}

void TestSlotStore::init()
{
    // Clears leftovers such as moved-aside files, then recreates the folder so that writeRaw can
    // create files before a store exists.
    QDir(folder()).removeRecursively();
    QVERIFY(QDir().mkpath(folder()));
}

void TestSlotStore::cleanup()
{
    // A save still queued on the shared queue would otherwise land in the next test's folder.
    // Tests with a queue of their own settle that one themselves.
    settle();
}

// Writes straight to disk, past the store and its queue. Without a valid time the file keeps the
// moment of writing; tests about which file is newest pass one.
void TestSlotStore::writeRaw(const QString &name, const QByteArray &bytes, const QDateTime &modified)
{
    QFile f(file(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
    QVERIFY(f.flush()); // a later flush would move the time again
    if (modified.isValid())
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

// A missing or unreadable file gives an empty array, the same as an empty file, so tests compare
// against known non-empty bytes or check existence separately.
QByteArray TestSlotStore::readRaw(const QString &name) const
{
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestSlotStore::emptyFolderGetsTenDefaultSlots()
{
    QDir(folder()).removeRecursively(); // created by the store
    EQSlotStore store;
    const EQSlotLoadReport report = store.loadAllSlots();
    QVERIFY(report.ok());
    QVERIFY(report.movedAside.isEmpty());
    settle();
    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected << QStringLiteral("slot%1.json").arg(i);
    expected.sort();
    QCOMPARE(entries(), expected);
    for (int i = 0; i < 10; ++i) {
        // Compared as parsed objects, so key order and spacing do not count here; the indentation
        // has its own check at the end.
        const QJsonObject onDisk = QJsonDocument::fromJson(readRaw(QStringLiteral("slot%1.json").arg(i))).object();
        QCOMPARE(onDisk, buildDefaultPresetJson(QString(), i));
        QCOMPARE(store.slotFilePath(i), file(QStringLiteral("slot%1.json").arg(i)));
        QCOMPARE(store.slotLabel(i), defaultSlotName(i));
        QJsonObject preset;
        QVERIFY(store.slotPreset(i, preset));
        // The fallback of -1 tells a missing or non-numeric "sort" apart from slot 0.
        QCOMPARE(preset.value("sort").toInt(-1), i);
    }
    QJsonObject out;
    // Valid indexes run from 0 to 9, so these are the nearest ones outside on both sides.
    QVERIFY(!store.slotPreset(-1, out));
    QVERIFY(!store.slotPreset(10, out));
    QVERIFY(!EQSlotStore().slotPreset(2, out)); // nothing loaded yet
    // Indented, as the user may read it.
    QVERIFY(readRaw("slot0.json").contains("\n    \"freq\": [\n        \"31\""));
}

void TestSlotStore::tenSlotsRoundTrip()
{
    EQSlotStore store;
    store.loadAllSlots();
    // Gains run from -4.5 for slot 0 to 4.5 for slot 9, a different value per slot, so swapped
    // slots would be noticed.
    for (int i = 0; i < 10; ++i)
        QVERIFY(store.saveSlot(i, bandsDocument(i - 4.5, QStringLiteral("Mine %1").arg(i))).ok);
    settle();

    // A second store has to get its contents from the files, which shows that the saves reached
    // the disk and not just the first store's memory.
    EQSlotStore reloaded;
    QVERIFY(reloaded.loadAllSlots().ok());
    // Still ten files: the saves replaced the defaults in place and added none beside them.
    QCOMPARE(entries().size(), 10);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(reloaded.slotDocument(i), store.slotDocument(i));
        QCOMPARE(reloaded.slotLabel(i), QStringLiteral("Mine %1").arg(i));
        const EQSlotBands bands = reloaded.slotBands(i);
        QVERIFY(bands.valid);
        QCOMPARE(bands.gains[0], i - 4.5);
        QCOMPARE(bands.typeNames[4], QStringLiteral("High Shelf"));
        QCOMPARE(bands.qs[4], 1.25);
        QCOMPARE(reloaded.slotDocument(i).value("sort").toInt(-1), i);
    }
}

void TestSlotStore::rejectedFilesAreMovedAsideNeverDeleted()
{
    // Four ways to be refused: text that does not parse, an object without "sort", a "sort" of 12
    // outside 0 to 9, and an array at the top level. The foreign document has one band, string
    // values and an unknown key, yet is usable.
    const QByteArray garbage("{ not json");
    const QByteArray noSort(R"({"freq":["100"],"q":["1"],"sound":["2"],"type":["1"]})");
    const QByteArray sort12(R"({"freq":["100"],"q":["1"],"sound":["2"],"type":["1"],"sort":12})");
    const QByteArray array("[1, 2]");
    const QJsonObject foreign{{"freq", QJsonArray{"440"}}, {"q", QJsonArray{"2"}}, {"sound", QJsonArray{"5"}},
                              {"type", QJsonArray{"1"}}, {"sort", "4"}, {"extra", "kept"}};
    writeRaw("slot5.json", garbage);
    writeRaw("notes.json", noSort);
    writeRaw("far.json", sort12);
    writeRaw("list.json", array);
    writeRaw("mine.json", QJsonDocument(foreign).toJson());
    writeRaw("readme.txt", "not a slot");

    EQSlotStore store;
    const EQSlotLoadReport report = store.loadAllSlots();
    // Moving files aside does not count as a failure of the load.
    QVERIFY(report.ok());
    QCOMPARE(report.movedAside.size(), 4);
    settle();

    // Each rejected file still exists byte for byte under its new name.
    QCOMPARE(readRaw("slot5.json.rejected"), garbage);
    QCOMPARE(readRaw("notes.json.rejected"), noSort);
    QCOMPARE(readRaw("far.json.rejected"), sort12);
    QCOMPARE(readRaw("list.json.rejected"), array);
    // Has no .json name, so the scan neither moves nor renames it.
    QCOMPARE(readRaw("readme.txt"), QByteArray("not a slot"));

    // The foreign file serves slot 4, keeping its other keys; slot 5 got a
    // fresh default in place of the rejected file.
    QCOMPARE(store.slotFilePath(4), file("mine.json"));
    QCOMPARE(store.slotDocument(4).value("extra").toString(), QStringLiteral("kept"));
    // The file says "4" as a string; in memory it is the number 4, as toInt would give -1 for a
    // string.
    QCOMPARE(store.slotDocument(4).value("sort").toInt(-1), 4);
    // A slot served by a file of another name gets no default of its own, which would be a
    // duplicate at the next scan.
    QVERIFY(!QFile::exists(file("slot4.json")));
    QCOMPARE(QJsonDocument::fromJson(readRaw("slot5.json")).object(), buildDefaultPresetJson(QString(), 5));

    // The next scan ignores what was moved aside.
    const QStringList before = entries();
    const EQSlotLoadReport again = EQSlotStore().loadAllSlots();
    settle();
    QVERIFY(again.movedAside.isEmpty());
    QCOMPARE(entries(), before);

    // A second rejection of the same name does not overwrite the first.
    writeRaw("notes.json", "{}");
    const EQSlotLoadReport third = EQSlotStore().loadAllSlots();
    QCOMPARE(third.movedAside, QStringList{file("notes.json.rejected.2")});
    QCOMPARE(readRaw("notes.json.rejected"), noSort);
}

void TestSlotStore::duplicatesKeepTheNewest()
{
    // An hour back, so both explicit times lie clearly in the past and differ from the time of
    // writing.
    const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
    const QJsonObject older = bandsDocument(1), newer = bandsDocument(2);
    QJsonObject a = older, b = newer;
    a.insert("sort", 3);
    b.insert("sort", 3);
    // The document called older gets the later file time: a.json holds gain 1 at base + 20 s,
    // slot3.json gain 2 at base + 10 s. So a.json has to win slot 3 by its time, against the
    // standard name of the other file.
    writeRaw("a.json", QJsonDocument(a).toJson(), base.addSecs(20));
    writeRaw("slot3.json", QJsonDocument(b).toJson(), base.addSecs(10));

    EQSlotStore store;
    const EQSlotLoadReport report = store.loadAllSlots();
    QCOMPARE(store.slotFilePath(3), file("a.json"));
    QCOMPARE(store.slotBands(3).gains[0], 1.0);
    QCOMPARE(report.movedAside, QStringList{file("slot3.json.rejected")});
    QVERIFY(!QFile::exists(file("slot3.json")));
}

void TestSlotStore::equalTimesAreBrokenByName()
{
    const QDateTime when = QDateTime::currentDateTime().addSecs(-60);
    // Three files claim slot 8 with the same time. alpha.json, first by name, carries gain 5 and
    // the others 7, so the gain shows whose content was loaded. It is written second, so neither
    // the first nor the last file written would pass.
    for (const char *name : {"zeta.json", "alpha.json", "mid.json"}) {
        QJsonObject doc = bandsDocument(name[0] == 'a' ? 5 : 7);
        doc.insert("sort", "8");
        writeRaw(QString::fromLatin1(name), QJsonDocument(doc).toJson(), when);
    }
    EQSlotStore store;
    const EQSlotLoadReport report = store.loadAllSlots();
    QCOMPARE(store.slotFilePath(8), file("alpha.json"));
    QCOMPARE(store.slotBands(8).gains[0], 5.0);
    QCOMPARE(report.movedAside.size(), 2);
    QVERIFY(QFile::exists(file("mid.json.rejected")) && QFile::exists(file("zeta.json.rejected")));
}

void TestSlotStore::defaultNameIsDroppedOnDisk()
{
    // Custom2 is the default label of index 1, so storing it adds nothing. The load drops it from
    // memory and queues a rewrite of the file, and the label then falls back to the default.
    QJsonObject doc = bandsDocument(3, QStringLiteral("Custom2"));
    doc.insert("sort", 1);
    writeRaw("slot1.json", QJsonDocument(doc).toJson());
    EQSlotStore store;
    QVERIFY(store.loadAllSlots().ok());
    settle();
    QVERIFY(!store.slotDocument(1).contains("name"));
    QCOMPARE(store.slotLabel(1), defaultSlotName(1));
    const QJsonObject onDisk = QJsonDocument::fromJson(readRaw("slot1.json")).object();
    QVERIFY(!onDisk.contains("name"));
    QCOMPARE(onDisk.value("sort").toInt(-1), 1);
    // The rewrite keeps the bands: a gain of 3.0 is stored in "sound" as the string "3".
    QCOMPARE(onDisk.value("sound").toArray().first().toString(), QStringLiteral("3"));
}

void TestSlotStore::unreadableFileIsLeftAlone()
{
    QJsonObject doc = bandsDocument(2);
    doc.insert("sort", 6);
    const QByteArray bytes = QJsonDocument(doc).toJson();
    writeRaw("slot6.json", bytes);
    // Mode 000: nobody may open the file, unless a capability overrides the mode.
    QVERIFY(QFile::setPermissions(file("slot6.json"), QFileDevice::Permissions()));
    const bool dropped = setDacOverride(false);
    // Runs on early returns too, including a failed check or the skip below. Otherwise later tests
    // would run without the capabilities.
    const auto restore = qScopeGuard([&] {
        if (dropped)
            setDacOverride(true);
        QFile::setPermissions(file("slot6.json"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
    // Tries the file itself, because dropping the capability can fail or may not be enough to make
    // the open fail.
    if (QFile(file("slot6.json")).open(QIODevice::ReadOnly))
        QSKIP("this process can read a file of mode 000");

    EQSlotStore store;
    const EQSlotLoadReport report = store.loadAllSlots();
    // A file that cannot be read may still be a good slot, so it is reported and keeps its name
    // instead of being moved aside as rejected.
    QCOMPARE(report.leftAlone, QStringList{file("slot6.json")});
    QVERIFY(report.movedAside.isEmpty());
    // Its name is taken, so slot 6's new default goes beside it.
    QCOMPARE(store.slotFilePath(6), file("slot6-2.json"));
    QVERIFY(QFile::exists(file("slot6.json")));
    // Access has to come back before the comparison, as readRaw returns an empty array for a file
    // it cannot open.
    QFile::setPermissions(file("slot6.json"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(readRaw("slot6.json"), bytes);
}

void TestSlotStore::invalidDocumentIsNotOffered()
{
    // The curve shows the default for this slot, so the headset must not
    // be sent its numbers either.
    writeRaw("slot2.json", R"({"freq":["abc"],"q":["1"],"sound":["9"],"type":["1"],"sort":2})");
    writeRaw("other.json", R"({"freq":["100"],"q":["1"],"sound":["9"],"type":["1"],"sort":"7"})");
    EQSlotStore store;
    store.loadAllSlots();
    // The file parses and names a valid slot, so it stays loaded as slot 2 and is not moved aside.
    // Its frequency "abc" is no number, which makes the bands invalid and the preset unavailable.
    QVERIFY(!store.slotDocument(2).isEmpty());
    QVERIFY(!store.slotBands(2).valid);
    QJsonObject out;
    QVERIFY(!store.slotPreset(2, out));
    QVERIFY(out.isEmpty());
    // A string "sort" is the slot index once loaded.
    QVERIFY(store.slotPreset(7, out));
    QCOMPARE(out.value("sort"), QJsonValue(7));
}

void TestSlotStore::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<qint64>("budget");
    QTest::newRow("fails at once") << qint64(0);
    QTest::newRow("after 1 byte") << qint64(1);
    QTest::newRow("after 100 bytes") << qint64(100);
    // A negative budget is a marker: the test replaces it with the size of the document less one
    // byte.
    QTest::newRow("one byte short") << qint64(-1); // set from the document size
}

void TestSlotStore::failedWriteKeepsTheOldFile()
{
    QFETCH(qint64, budget);
    // Puts a good slot 3 on disk through the shared queue, whose writes work. The failing store
    // below is then measured against these bytes and this document.
    EQSlotStore store;
    store.loadAllSlots();
    QVERIFY(store.saveSlot(3, bandsDocument(4, QStringLiteral("Old"))).ok);
    settle();
    const QByteArray before = readRaw("slot3.json");
    const QJsonObject memoryBefore = store.slotDocument(3);

    // Mirrors the document the store is about to write for slot 3, "sort" included, so its size
    // gives the last budget that still has to fail. A document of 900 bytes gives 899.
    QJsonObject edit = bandsDocument(-6, QStringLiteral("New"));
    edit.insert("sort", 3);
    if (budget < 0)
        budget = QJsonDocument(edit).toJson().size() - 1;

    // Declared before the store that holds a pointer to it, so it is destroyed after that store.
    Platform::FileWriteQueue queue(failingWriter(budget));
    EQSlotStore failing(0, &queue);
    failing.loadAllSlots();
    Outcomes outcomes;
    // True here means accepted into the queue; the failure of the write arrives later through the
    // sink.
    QVERIFY(failing.saveSlot(3, bandsDocument(-6, QStringLiteral("New")), nullptr, outcomes.sink()).ok); // queued
    settle(queue);
    QCOMPARE(outcomes.list->size(), 1);
    QVERIFY(!outcomes.list->at(0).ok);
    QVERIFY(!outcomes.list->at(0).error.isEmpty());
    QCOMPARE(readRaw("slot3.json"), before);
    // The edit must not linger in memory once its write has failed: the store is back at the
    // document that is on disk.
    QCOMPARE(failing.slotDocument(3), memoryBefore);
    QCOMPARE(entries().size(), 10); // no temporary file left behind

    // An import takes the same route: accepted at first, then reported as failed, with file and
    // memory unchanged.
    QVERIFY(failing.storeImportedPreset(3, bandsDocument(-6, QStringLiteral("New")), nullptr, outcomes.sink()).ok);
    settle(queue);
    QCOMPARE(outcomes.list->size(), 2);
    QVERIFY(!outcomes.list->at(1).ok);
    QCOMPARE(readRaw("slot3.json"), before);
    QCOMPARE(failing.slotDocument(3), memoryBefore);
}

void TestSlotStore::failedDefaultWriteIsReported()
{
    Platform::FileWriteQueue queue(failingWriter(10));
    EQSlotStore store(0, &queue);
    Outcomes failed;
    // The ten defaults are queued by the load, so their failures come through the sink given to
    // it, one per slot.
    store.loadAllSlots(nullptr, failed.sink());
    settle(queue);
    QCOMPARE(failed.list->size(), 10);
    QVERIFY(entries().isEmpty());
    for (int i = 0; i < 10; ++i) {
        // A default that never reached the disk leaves its slot without a file path, though the
        // label and the default curve still work.
        QVERIFY(store.slotFilePath(i).isEmpty());
        QCOMPARE(store.slotLabel(i), defaultSlotName(i));
    }
    EQSlotBands bands;
    QCOMPARE(store.bandsForCurve(0, bands), EQSlotStore::CurveLoad::Default);
    // With no file behind the slot, the import is refused at once instead of being queued.
    QVERIFY(!store.storeImportedPreset(0, bandsDocument(1)).ok);
}

void TestSlotStore::fileSizeLimitKeepsTheOldSlot()
{
    EQSlotStore store;
    store.loadAllSlots();
    QVERIFY(store.saveSlot(3, bandsDocument(4, QStringLiteral("Old"))).ok);
    settle();
    const QByteArray before = readRaw("slot3.json");

    Outcomes outcomes;
    {
        // The limit covers just this block, and settle sits inside because the write happens while
        // the queue drains, not in saveSlot. The name of 300 characters alone takes the document
        // well past 64 bytes.
        FileSizeLimit limit(64);
        QVERIFY(limit.ok());
        QVERIFY(store.saveSlot(3, bandsDocument(-6, QString(300, QLatin1Char('n'))), nullptr, outcomes.sink()).ok);
        settle();
    }
    QCOMPARE(outcomes.list->size(), 1);
    const EQSaveResult result = outcomes.list->at(0);
    QVERIFY(!result.ok);
    // The message has to name the slot's own file, so that the user can tell which one was not
    // saved.
    QVERIFY2(result.error.contains(file("slot3.json")), qPrintable(result.error));
    QCOMPARE(readRaw("slot3.json"), before);
    QCOMPARE(entries().size(), 10);

    // A new store sees what a restart would: the old slot, complete and loaded without failures.
    EQSlotStore next;
    QVERIFY(next.loadAllSlots().failures.isEmpty());
    QCOMPARE(next.slotDocument(3).value("name").toString(), QStringLiteral("Old"));
    QCOMPARE(next.slotBands(3).gains[0], 4.0);
}

void TestSlotStore::hostileFilesAreRefused_data()
{
    HostileFile::addRows({"fifo-link", "zero", "urandom", "folder", "large"});
}

// Something that is no slot file sits in the folder beside the slots: the
// scan neither waits on it nor reads it whole, and every slot survives.
void TestSlotStore::hostileFilesAreRefused()
{
    QFETCH(QString, kind);
    {
        // This store is gone before settle, with saves perhaps still waiting; the queue finishes
        // them without it.
        EQSlotStore store;
        store.loadAllSlots();
        QVERIFY(store.saveSlot(3, bandsDocument(4, QStringLiteral("Keep"))).ok);
    }
    settle();
    const QString hostile = file(QStringLiteral("extra.json"));
    QByteArray large;
    if (kind != QLatin1String("large")) {
        QVERIFY(HostileFile::make(kind, hostile));
    } else {
        // A valid, newer document for slot 3, too large to be one.
        QJsonObject doc = bandsDocument(-9, QStringLiteral("Huge"));
        doc.insert("sort", 3);
        // The note alone is as long as the size limit, so the rest of the JSON puts the file over
        // it.
        doc.insert("note", QString(int(kMaxPresetFileBytes), QLatin1Char('h')));
        large = QJsonDocument(doc).toJson();
        // A time one minute ahead would make this file win slot 3 under the newest-file rule, so a
        // store that read it would show gain -9 instead of 4.
        writeRaw("extra.json", large, QDateTime::currentDateTime().addSecs(60));
    }

    // Started before the scan, so that a load which blocks this thread counts as a gap.
    GuiStallDetector detector;
    detector.start();
    EQSlotStore store;
    store.loadAllSlots();
    EQSlotBands bands;
    QCOMPARE(store.bandsForCurve(3, bands), EQSlotStore::CurveLoad::Bands);
    QTest::qWait(50);
    QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());

    QCOMPARE(store.slotDocument(3).value("name").toString(), QStringLiteral("Keep"));
    QCOMPARE(bands.gains[0], 4.0);
    for (int i = 0; i < 10; ++i)
        QVERIFY(!store.slotFilePath(i).isEmpty());
    if (kind == QLatin1String("large")) {
        // The pattern matches the file both under its own name and with a suffix added by moving
        // it aside. Either is fine, as long as exactly one exists and its bytes are unchanged.
        const QStringList aside = QDir(folder()).entryList({QStringLiteral("extra.json*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readRaw(aside.first()), large);
    } else {
        // Links and folders have to remain what they were, neither replaced nor turned into a slot
        // file.
        QVERIFY(QFileInfo(hostile).isSymLink() || QFileInfo(hostile).isDir());
    }
    // Removes the link itself, not its target. The folder is left to the recursive removal in
    // init.
    if (kind != QLatin1String("folder"))
        QFile::remove(hostile);
}

void TestSlotStore::importedPresetIsStored()
{
    EQSlotStore store;
    store.loadAllSlots();
    // The imported name equals the default of index 1, so it is dropped as in a load, and "sort"
    // becomes the target slot.
    const EQSaveResult result = store.storeImportedPreset(1, bandsDocument(2.5, QStringLiteral("Custom2")));
    QVERIFY(result.ok);
    settle();
    const QJsonObject onDisk = QJsonDocument::fromJson(readRaw("slot1.json")).object();
    QCOMPARE(onDisk.value("sort").toInt(-1), 1);
    QVERIFY(!store.slotDocument(1).contains("name"));
    QCOMPARE(store.slotBands(1).gains[0], 2.5);
}

void TestSlotStore::curveLoadFallbacks()
{
    writeRaw("slot0.json", R"({"freq":["abc"],"q":["1"],"sound":["9"],"type":["1"],"sort":0})");
    EQSlotStore store;
    store.loadAllSlots();
    EQSlotBands bands;
    // Three answers: Default for a slot whose numbers cannot be used, Bands for a usable one, and
    // Unchanged for an index such as 12 that is no slot.
    QCOMPARE(store.bandsForCurve(0, bands), EQSlotStore::CurveLoad::Default);
    QCOMPARE(store.bandsForCurve(1, bands), EQSlotStore::CurveLoad::Bands);
    QCOMPARE(bands.freqs, defaultBandFrequencies());
    QCOMPARE(store.bandsForCurve(12, bands), EQSlotStore::CurveLoad::Unchanged);
}

// Saves still on their way to a slow disk are what the folder holds for
// the next scan: it reads them back and never writes a default over them.
void TestSlotStore::queuedSaveIsReadBack()
{
    QDir(folder()).removeRecursively();
    auto gate = std::make_shared<Gate>();
    Platform::FileWriteQueue queue(Platform::AtomicFileWriter([gate] { return std::make_unique<GatedFile>(gate); }));
    // Opens the gate on an early return as well. Declared after the queue, it runs before the
    // queue is destroyed, so the writing thread is not left waiting at that point.
    const auto open = qScopeGuard([gate] { gate->open = true; });
    EQSlotStore store(0, &queue);
    store.loadAllSlots(); // ten defaults queued, none on disk
    QVERIFY(store.saveSlot(3, bandsDocument(-2, QStringLiteral("Queued"))).ok);
    // The closed gate holds the data back, so no slot file has appeared under its final name.
    QVERIFY(QDir(folder()).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty());

    // Shares the queue with the first store, which is how it can learn of contents that are not on
    // disk yet.
    EQSlotStore next(0, &queue);
    next.loadAllSlots();
    QCOMPARE(next.slotDocument(3).value("name").toString(), QStringLiteral("Queued"));
    QCOMPARE(next.slotBands(3).gains[0], -2.0);
    // Names still waiting in the queue count as the slots' own files: no second default appears
    // under another name.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(next.slotFilePath(i), file(QStringLiteral("slot%1.json").arg(i)));
    EQSlotBands bands;
    QCOMPARE(next.bandsForCurve(3, bands), EQSlotStore::CurveLoad::Bands);
    QCOMPARE(bands.gains[0], -2.0);

    gate->open = true;
    settle(queue);
    QCOMPARE(entries().size(), 10);
    // Slot 3 was queued twice, first the default and then the edit; the later one has to be what
    // remains.
    QCOMPARE(QJsonDocument::fromJson(readRaw("slot3.json")).object().value("name").toString(), QStringLiteral("Queued"));
}

// Needs no GUI application object. The generated moc file is included because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestSlotStore)
#include "tst_EQSlotStore.moc"
