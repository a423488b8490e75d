/*
 * Runs the custom EQ page on real files in a temporary folder and compares the files, buttons,
 * curve, toast and signals after each action. init() gives a test its own folder, coordinator,
 * write queue and failure switch, makePage() joins a page to them, and dragPoint() makes the
 * edits. Questions and file dialogs hold up the caller, so their answers are arranged before the
 * action is called. Much depends on time: a chosen slot loads after 25 ms, which tests pass with a
 * 60 ms wait, and an edit is saved after 500 ms. Files are read through readAll(), which first
 * lets the write queue finish.
 */
#include "ui/PixelCheck.h"
#include "platform/SettingsStore.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "ui/widgets/CloudToast.h"
#include "eq/EQActiveProfileCoordinator.h"
#include "eq/EQPresetDocument.h"
#include "eq/EQSlotStore.h"
#include "eq/ui/ConfirmDialog.h"
#include "eq/ui/curve/EQCurveEditor.h"
#include "eq/ui/custom/EQCustomContent.h"
#include "eq/ui/custom/EqRenameDialog.h"
#include "eq/ui/custom/TuningInstructionDialog.h"
#include "eq/ui/player/EQSoundEffectTestWidget.h"
#include "eq/ui/player/EQTestTrackPlayer.h"

#include "FileSizeLimit.h"
#include "GuiStallDetector.h"
#include "HostileFile.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString galleryPath(const QString &name)
{
    // The pictures are for looking at; whether they could be written does not decide a test.
    const QString dir = QStringLiteral(KAVRO_GALLERY_DIR "/eq");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// The queue of the page under test: files are read once its writes are done.
Platform::FileWriteQueue *g_writes = nullptr;

// Does nothing without a queue, as outside a running test. Otherwise it waits up to 10 s for the
// writes, then handles whatever they posted to this thread, so file and page are both up to date.
void settleWrites()
{
    if (g_writes) {
        QVERIFY(g_writes->waitForIdle(10000));
        QCoreApplication::processEvents();
    }
}

// A file that is missing or cannot be opened reads as empty bytes. Comparing the bytes before and
// after an action thus also notices a file that has appeared or vanished.
QByteArray readAll(const QString &path)
{
    settleWrites();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Text that does not parse gives an empty object, in which a lookup yields an empty string or 0
// and not an error.
QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// Writes at once, past the page's queue, to plant a file before the page opens or to change one
// behind its back. The folder must exist already, hence the mkpath calls before slot files are
// written.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Answers the next confirmation question once it is open, after
// `meanwhile` has run while it was up.
void answerConfirm(bool yes, std::function<void()> meanwhile = {}, int pollMs = 10)
{
    // On the heap because it outlives this call: it polls until a question opens, answers that one
    // and deletes itself. The ticks arrive through the event loop that the question runs inside
    // the action.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, yes, meanwhile] {
        if (QDialog *d = currentConfirmDialog()) {
            // Stopped before `meanwhile`, which may wait in an event loop of its own. A timer
            // still running would tick there, find the same dialog and answer it a second time.
            timer->stop();
            if (meanwhile)
                meanwhile();
            yes ? d->accept() : d->reject();
            // Deferred, since this code is running inside the timer's own signal.
            timer->deleteLater();
        }
    });
    // With 0 ms the question is answered at the first turn of the event loop, soon enough to beat
    // a slot load of 25 ms. The default leaves the dialog up a little longer.
    timer->start(pollMs);
}

// Works as answerConfirm does, but for the rename dialog: it types the name and then presses the
// confirm button, so the dialog takes its usual way out instead of being accepted from outside.
void answerRename(const QString &name, std::function<void()> meanwhile = {}, int pollMs = 10)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, meanwhile] {
        if (EqRenameDialog *d = EqRenameDialog::current()) {
            timer->stop();
            if (meanwhile)
                meanwhile();
            d->nameField()->setText(name);
            d->confirmButton()->click();
            timer->deleteLater();
        }
    });
    timer->start(pollMs);
}

// The import and export dialogs, answered from a script.
struct ScriptedDialogs
{
    // Used up from the front, one answer for each dialog. With none left, the dialog returns an
    // empty path, as a cancelled one would.
    QStringList openAnswers;
    QStringList saveAnswers;
    // Records the start path of every open dialog, so a test can also show that none was opened.
    QStringList openCalls;
    QStringList saveDefaults;
    // Run while the open or save dialog is up, as the event loop of a real
    // one would.
    std::function<void()> whileOpen;
    // Set for the tests that change the selection while the save dialog is up.
    std::function<void()> whileSave;
    EQFileDialogs dialogs()
    {
        // The callbacks capture `this`, so the script must outlive the page that holds them. It is
        // a member of the test class, and answers may be set after the page is made, since they
        // are read at call time.
        return EQFileDialogs{
            [this](QWidget *, const QString &, const QString &start) {
                openCalls.append(start);
                if (whileOpen)
                    whileOpen();
                return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
            },
            [this](QWidget *, const QString &, const QString &defaultPath) {
                saveDefaults.append(defaultPath);
                if (whileSave)
                    whileSave();
                return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
            }};
    }
};

// A save file that fails on commit while `failing` is set.
struct FailSwitch
{
    // Atomic, so that a test can flip it whichever thread the queue asks for its files on.
    std::atomic<bool> failing{false};
};

// An ordinary QFile except for writing, so opening goes through the usual path and the failure
// comes with the data.
class FailingFile : public QFile
{
public:
    // -1 is how a QIODevice reports a failed write to its caller.
    qint64 writeData(const char *, qint64) override { return -1; }
};

// Reads the last message, which can be checked whether or not the toast is still on the screen.
QString toastText(EQCustomContent &page)
{
    return page.toast()->lastText();
}

bool toastVisible(EQCustomContent &page)
{
    // The frame may be null when no toast has been shown, so it is tested first.
    return page.toast()->frame() && page.toast()->frame()->isVisible();
}

} // namespace

// A page is a local variable of its test and is gone before cleanup() runs. It depends on that,
// because it is handed plain pointers to the coordinator and the queue held here.
class TestEQCustomContent : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstShowCreatesTheTenSlots();
    void dragBurstSavesOnce();
    void renameResetAndRestart();
    void corruptSlotFileIsMovedAside();
    void pendingSaveIsNeverLost_data();
    void pendingSaveIsNeverLost();
    void anEditSurvivesAQuickSlotChange();
    void aSlotChangeDuringADragEndsIt();
    void editsBeforeTheSlotLoadAreDropped();
    void unreadableSlotShowsTheDefaultCurve();
    void failedSlotWriteIsReported();
    void exportAndImportRoundTrip();
    void malformedImports_data();
    void malformedImports();
    void importCleansTheName();
    void frequenciesStayOnTheAxis_data();
    void frequenciesStayOnTheAxis();
    void importRefusesWhatIsNotAFile_data();
    void importRefusesWhatIsNotAFile();
    void selectionChangeWhileTheOpenDialogIsUp();
    void actionsAnswerTheSlotTheyWereAskedFor_data();
    void actionsAnswerTheSlotTheyWereAskedFor();
    void aRenameSurvivesAnEditRightAfterIt();
    void exportFailuresAreReported();
    void writesCutShortAreReported();
    void actionsNeedASelectedSlot();
    void microphonePageFollowsWithoutFiles();
    void tuningGuideOpensAndCloses();
    void pageLook();

private:
    // The path is XDG_DATA_HOME, the organisation and application names, then the page's folder.
    // It has to follow the names set in initTestCase().
    QString slotFolder() const { return m_data->path() + QStringLiteral("/KAVRO-tests/KAVRO/CustomEQ"); }
    // Slots count from 0 in files, signals and coordinator ids, while default labels count from 1:
    // slot1.json belongs to the button 自定义2.
    QString slotFile(int i) const { return slotFolder() + QStringLiteral("/slot%1.json").arg(i); }
    // A shown page over a coordinator of its own, file dialogs scripted.
    std::unique_ptr<EQCustomContent> makePage(int mode = 0);
    void dragPoint(EQCustomContent &page, int index, int steps);
    // Gains are stored as text, hence the way through a string. A missing file or band also gives
    // 0.0, so a zero found here says more beside a check that the file holds something else.
    static double savedGain(const QString &file, int band)
    {
        return readObject(file).value("sound").toArray().at(band).toString().toDouble();
    }

    // Shared by the whole run, unlike m_data, which is replaced for each test.
    QTemporaryDir m_config{QDir::tempPath() + QStringLiteral("/kavro-custom-config-XXXXXX")};
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<EQActiveProfileCoordinator> m_coordinator;
    ScriptedDialogs m_dialogs;
    // Shared with the file factory in the queue, which keeps a copy of its own.
    std::shared_ptr<FailSwitch> m_fail;
    std::unique_ptr<Platform::FileWriteQueue> m_writes;
};

void TestEQCustomContent::initTestCase()
{
    // QSettings fixes its folder at first use: one for the whole run,
    // emptied before every test.
    QVERIFY(m_config.isValid());
    // Set before anything opens the settings, so they land in the temporary folder and not in the
    // user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // These two names are part of the data path that slotFolder() spells out.
    QCoreApplication::setOrganizationName(QStringLiteral("KAVRO-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("KAVRO"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TestEQCustomContent::init()
{
    m_data = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kavro-custom-XXXXXX"));
    QVERIFY(m_data->isValid());
    // With all three pointing into the test's folder, slot files and caches stay out of the user's
    // home and start empty.
    for (const char *var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"})
        qputenv(var, QFile::encodeName(m_data->path()));
    // The settings folder outlives a test, so a selection stored by the one before has to go. This
    // must come before the coordinator is made, as a new one takes up the stored selection.
    Platform::SettingsStore::global().clear();
    m_coordinator = std::make_unique<EQActiveProfileCoordinator>();
    m_dialogs = ScriptedDialogs();
    m_fail = std::make_shared<FailSwitch>();
    // A local copy to capture by value: the factory then needs no access to the test object, and
    // the switch lives as long as the queue does.
    std::shared_ptr<FailSwitch> fail = m_fail;
    // The factory looks at the switch when it is asked for a file. A test can therefore let the
    // page create its slots normally and turn on failures afterwards.
    m_writes = std::make_unique<Platform::FileWriteQueue>(Platform::AtomicFileWriter([fail]() -> std::unique_ptr<QFile> {
        if (fail->failing)
            return std::make_unique<FailingFile>();
        return std::make_unique<QFile>();
    }));
    g_writes = m_writes.get();
}

void TestEQCustomContent::cleanup()
{
    // Cleared first, so that settleWrites() cannot reach a queue that is gone.
    g_writes = nullptr;
    // The queue goes before the folder, so its files are not removed from under a write.
    m_writes.reset();
    m_coordinator.reset();
    m_data.reset();
}

// Returns null if the window is not exposed in time, which callers check before going on. Mode 1
// is the microphone page; it is wired up in the same way but not shown.
std::unique_ptr<EQCustomContent> TestEQCustomContent::makePage(int mode)
{
    auto page = std::make_unique<EQCustomContent>(nullptr, mode);
    page->setFileDialogs(m_dialogs.dialogs());
    // Queue and coordinator are set before show(), because the first show already creates the slot
    // files and takes over the stored selection.
    page->setWriteQueue(g_writes);
    page->setActiveProfileCoordinator(m_coordinator.get());
    if (mode != 1) {
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get()))
            return nullptr;
    }
    return page;
}

// Presses on a point, moves it and releases, as one edit. The position is asked afresh on each
// call, so repeated drags carry on from where the point was left.
void TestEQCustomContent::dragPoint(EQCustomContent &page, int index, int steps)
{
    EQCurveEditor *curve = page.curveEditor();
    QWidget *vp = curve->viewport();
    QPoint at = curve->pointViewportPosition(index).toPoint();
    QTest::mousePress(vp, Qt::LeftButton, {}, at);
    for (int i = 0; i < steps; ++i) {
        // Right and up, so frequency and gain both grow. Three steps make 9 and 18 pixels; tests
        // that expect more than 1 dB in the file use at least three steps or repeat the drag.
        at += QPoint(3, -6);
        QTest::mouseMove(vp, at);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
}

void TestEQCustomContent::firstShowCreatesTheTenSlots()
{
    auto page = makePage();
    QVERIFY(page);
    const QStringList files = QDir(slotFolder()).entryList(QDir::Files, QDir::Name);
    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected.append(QStringLiteral("slot%1.json").arg(i));
    // QDir sorts by name, so the expected list is put in the same order before comparing.
    expected.sort();
    QCOMPARE(files, expected);
    const QJsonObject slot3 = readObject(slotFile(3));
    QCOMPARE(slot3.value("sort").toInt(), 3);
    // An unnamed slot has no "name" at all; the button makes up its label from the slot number.
    QVERIFY(!slot3.contains("name"));
    // Numbers are written as text, so the comparison is with "62" and not 62.
    QCOMPARE(slot3.value("freq").toArray().at(1).toString(), QStringLiteral("62"));
    // The settings were cleared, so nothing is selected: creating the files does not choose a
    // slot.
    QCOMPARE(page->currentSlot(), -1);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(page->slotButton(i)->text(), QStringLiteral("自定义%1").arg(i + 1));
        QVERIFY(page->slotButton(i)->isVisible());
    }
    // Slot 4 has a file and a button, but the button stays hidden; the first four are on view.
    QVERIFY(!page->slotButton(4)->isVisible());
}

void TestEQCustomContent::dragBurstSavesOnce()
{
    auto page = makePage();
    QVERIFY(page);
    QSignalSpy edited(page.get(), &EQCustomContent::customPresetEdited);
    QTest::mouseClick(page->slotButton(1), Qt::LeftButton);
    QCOMPARE(page->currentSlot(), 1);
    QCOMPARE(m_coordinator->source(), EQActiveProfileCoordinator::Custom);
    // The coordinator's id for a custom slot is its index as text.
    QCOMPARE(m_coordinator->activeId(), QStringLiteral("1"));
    QTest::qWait(60); // the 25 ms load
    const QByteArray before = readAll(slotFile(1));
    // Five drags with pauses of 60 ms come to about 300 ms, within the save delay of 500 ms. No
    // file or signal may change until the burst is over.
    for (int i = 0; i < 5; ++i) {
        dragPoint(*page, 4, 2);
        QTest::qWait(60);
    }
    QCOMPARE(edited.count(), 0);
    QCOMPARE(readAll(slotFile(1)), before);
    QTRY_COMPARE_WITH_TIMEOUT(edited.count(), 1, 3000);
    // The signal carries the slot that was saved.
    QCOMPARE(edited.at(0).at(0).toInt(), 1);
    const QJsonObject saved = readObject(slotFile(1));
    QCOMPARE(saved.value("sort").toInt(), 1);
    QVERIFY(saved.value("sound").toArray().at(4).toString().toDouble() > 1.0);
    // Longer than the save delay, so a second save left over from the burst would show up in the
    // count.
    QTest::qWait(700);
    QCOMPARE(edited.count(), 1);
    QJsonObject preset;
    // The preset that the page holds in memory must match its file, not just the curve on the
    // screen.
    QVERIFY(page->slotPreset(1, preset));
    QCOMPARE(preset, saved);
}

void TestEQCustomContent::renameResetAndRestart()
{
    {
        // The inner block ends the page's life before the coordinator is replaced, since the page
        // points to the old one.
        auto page = makePage();
        QVERIFY(page);
        QSignalSpy edited(page.get(), &EQCustomContent::customPresetEdited);
        QTest::mouseClick(page->slotButton(2), Qt::LeftButton);
        QTest::qWait(60);
        dragPoint(*page, 3, 3);
        QTRY_COMPARE_WITH_TIMEOUT(edited.count(), 1, 3000);

        // Arranged before the call, because renameCurrentSlot() does not return until its dialog
        // is closed.
        answerRename(QStringLiteral("Bass"));
        page->renameCurrentSlot();
        QCOMPARE(page->slotButton(2)->text(), QStringLiteral("Bass"));
        // A rename is saved and announced like an edit, which brings the count to 2.
        QTRY_COMPARE_WITH_TIMEOUT(edited.count(), 2, 3000);
        QCOMPARE(readObject(slotFile(2)).value("name").toString(), QStringLiteral("Bass"));

        // A declined reset changes nothing; a confirmed one saves the default
        // curve under the same name.
        answerConfirm(false);
        page->resetCurrentSlot();
        // Waits out the save delay, so a reset that went ahead in spite of the refusal would be
        // counted.
        QTest::qWait(700);
        QCOMPARE(edited.count(), 2);
        answerConfirm(true);
        page->resetCurrentSlot();
        QTRY_COMPARE_WITH_TIMEOUT(edited.count(), 3, 3000);
        const QJsonObject saved = readObject(slotFile(2));
        QCOMPARE(saved.value("name").toString(), QStringLiteral("Bass"));
        // A flat band is written as the text "0", with no decimals.
        for (const QJsonValue &g : saved.value("sound").toArray())
            QCOMPARE(g.toString(), QStringLiteral("0"));
        QCOMPARE(saved.value("freq").toArray().at(3).toString(), QStringLiteral("250"));
    }
    // A restart: a new coordinator reads the stored selection, a new page
    // its files.
    m_coordinator = std::make_unique<EQActiveProfileCoordinator>();
    // Reading the id before a page exists shows that the selection comes from the settings and not
    // from the page.
    QCOMPARE(m_coordinator->activeId(), QStringLiteral("2"));
    auto page = makePage();
    QVERIFY(page);
    QCOMPARE(page->slotButton(2)->text(), QStringLiteral("Bass"));
    QCOMPARE(page->currentSlot(), 2);
    QVERIFY(page->slotButton(2)->isChecked());
    QVERIFY(!page->slotButton(0)->isChecked());
}

void TestEQCustomContent::corruptSlotFileIsMovedAside()
{
    QDir().mkpath(slotFolder());
    // Cut off in the middle of an array: it names the right slot but is not valid JSON.
    const QByteArray corrupt("{ \"sort\": 4, \"freq\": [");
    writeFile(slotFile(4), corrupt);
    auto page = makePage();
    QVERIFY(page);
    // The damaged bytes are kept unchanged under the rejected suffix, and a default file takes
    // their place, so the slot works again and nothing of the user's is thrown away.
    QCOMPARE(readAll(slotFile(4) + EQSlotStore::kRejectedSuffix), corrupt);
    QCOMPARE(readObject(slotFile(4)).value("sort").toInt(), 4);
}

void TestEQCustomContent::pendingSaveIsNeverLost_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("hidden") << "hide";
    QTest::newRow("shown again") << "reshow";
    QTest::newRow("import cancelled") << "import";
    QTest::newRow("destroyed") << "destroy";
}

// Each row leaves the page in another way while the save is still waiting for its 500 ms. The edit
// has to be in the file afterwards, without the test waiting for the delay.
void TestEQCustomContent::pendingSaveIsNeverLost()
{
    QFETCH(QString, how);
    auto page = makePage();
    QVERIFY(page);
    QSignalSpy edited(page.get(), &EQCustomContent::customPresetEdited);
    QTest::mouseClick(page->slotButton(0), Qt::LeftButton);
    QTest::qWait(60);
    dragPoint(*page, 6, 3);
    QCOMPARE(edited.count(), 0);
    if (how == "hide") {
        page->hide();
    } else if (how == "reshow") {
        page->hide();
        // Showing reads the slots again, so the save must come first or the old file would win
        // over the edit.
        page->show();
    } else if (how == "import") {
        answerConfirm(false); // declined: the flow ends, the save has run
        page->importPreset();
    } else {
        // The destructor has to hand the save to the queue. The queue belongs to the test and
        // outlives the page, and readObject() waits for it.
        page.reset();
    }
    const QJsonObject saved = readObject(slotFile(0));
    QVERIFY2(saved.value("sound").toArray().at(6).toString().toDouble() > 1.0,
             qPrintable(QJsonDocument(saved).toJson()));
    // Skipped for the destroyed page, which is no longer there to emit.
    if (page)
        QCOMPARE(edited.count(), 1);
}

void TestEQCustomContent::anEditSurvivesAQuickSlotChange()
{
    auto page = makePage();
    QVERIFY(page);
    QSignalSpy edited(page.get(), &EQCustomContent::customPresetEdited);
    QTest::mouseClick(page->slotButton(0), Qt::LeftButton);
    QTest::qWait(60);
    dragPoint(*page, 6, 3);
    // Slot 2 and an edit there, well within the 500 ms of slot 1's save.
    QTest::mouseClick(page->slotButton(1), Qt::LeftButton);
    QTest::qWait(60);
    dragPoint(*page, 2, 3);
    QTRY_COMPARE_WITH_TIMEOUT(edited.count(), 2, 3000);
    // The order matters: slot 0's save is brought forward by the change, ahead of slot 1's.
    QCOMPARE(edited.at(0).at(0).toInt(), 0);
    QCOMPARE(edited.at(1).at(0).toInt(), 1);
    QVERIFY(savedGain(slotFile(0), 6) > 1.0);
    // Checks against mixing: a save that took the curve in view and not the slot's own would put
    // band 2 into this file or band 6 into the other.
    QCOMPARE(savedGain(slotFile(0), 2), 0.0);
    QVERIFY(savedGain(slotFile(1), 2) > 1.0);
    QCOMPARE(savedGain(slotFile(1), 6), 0.0);
}

void TestEQCustomContent::aSlotChangeDuringADragEndsIt()
{
    auto page = makePage();
    QVERIFY(page);
    QTest::mouseClick(page->slotButton(0), Qt::LeftButton);
    QTest::qWait(60);
    // The bytes before the drag, to show later that slot 2 got none of it.
    const QByteArray slot2 = readAll(slotFile(2));
    EQCurveEditor *curve = page->curveEditor();
    QWidget *vp = curve->viewport();
    QPoint at = curve->pointViewportPosition(4).toPoint();
    QTest::mousePress(vp, Qt::LeftButton, {}, at);
    for (int i = 0; i < 2; ++i)
        QTest::mouseMove(vp, at += QPoint(2, -12));
    QCOMPARE(curve->dragIndex(), 4);
    // The window puts the selection back on slot 2 (a refused send) while
    // the button is still down.
    m_coordinator->setActiveSelection(EQActiveProfileCoordinator::Custom, QStringLiteral("2"));
    // The change takes effect at once, inside setActiveSelection(), so the drag is over before the
    // next mouse event arrives.
    QCOMPARE(page->currentSlot(), 2);
    QCOMPARE(curve->dragIndex(), -1);
    QVERIFY(!curve->isPinned());
    // The hand is still moving. Without the end of the drag, these moves would shift band 4 of
    // slot 2.
    for (int i = 0; i < 3; ++i)
        QTest::mouseMove(vp, at += QPoint(2, -12));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    // Gives both the load of slot 2 and any save time to happen before the files are compared.
    QTest::qWait(700);
    QCOMPARE(readAll(slotFile(2)), slot2);
    QCOMPARE(curve->pointFreqGain(4).y(), 0.0); // slot 2's own curve
    // The part of the drag made before the change belongs to slot 0 and is saved there.
    QVERIFY(savedGain(slotFile(0), 4) > 1.0);
}

void TestEQCustomContent::editsBeforeTheSlotLoadAreDropped()
{
    auto page = makePage();
    QVERIFY(page);
    QSignalSpy edited(page.get(), &EQCustomContent::customPresetEdited);
    QTest::mouseClick(page->slotButton(0), Qt::LeftButton);
    QTest::qWait(60);
    dragPoint(*page, 5, 4);
    QTRY_COMPARE_WITH_TIMEOUT(edited.count(), 1, 3000);
    // Slot 2, and a drag before its 25 ms load: the curve still shows slot 1.
    const QByteArray slot1 = readAll(slotFile(1));
    QTest::mouseClick(page->slotButton(1), Qt::LeftButton);
    // No wait since the click, so the points being dragged are still slot 0's. Saving them would
    // copy its curve over slot 1.
    dragPoint(*page, 3, 3);
    QTest::qWait(700);
    // Still the one save from slot 0: the early drag is dropped and not put off.
    QCOMPARE(edited.count(), 1);
    QCOMPARE(readAll(slotFile(1)), slot1);
    // Band 5 was raised in slot 0. A flat value here shows that slot 1's load ran after the drag
    // and replaced the curve.
    QCOMPARE(page->curveEditor()->pointFreqGain(5).y(), 0.0);
}

void TestEQCustomContent::unreadableSlotShowsTheDefaultCurve()
{
    // Slot 3 claims its slot but its bands do not parse; once the page is
    // shown its file becomes unreadable.
    QDir().mkpath(slotFolder());
    // The right "sort" gets the file past the check of which slot it belongs to, while "x" is no
    // frequency.
    writeFile(slotFile(3), R"({"sort": 3, "freq": ["x"], "q": ["1"], "sound": ["1"], "type": ["1"]})");
    auto page = makePage();
    QVERIFY(page);
    // Slot 1 with a curve of its own.
    QTest::mouseClick(page->slotButton(1), Qt::LeftButton);
    QTest::qWait(60);
    dragPoint(*page, 5, 4);
    QSignalSpy edited(page.get(), &EQCustomContent::customPresetEdited);
    QTRY_COMPARE_WITH_TIMEOUT(edited.count(), 1, 3000);
    // Confirms that the curve in view is not flat, so a leftover of slot 1 could not pass for the
    // default curve below.
    QVERIFY(page->curveEditor()->pointFreqGain(5).y() > 1.0);

    // Written directly after the page has started, so it is the load on selection that meets the
    // bad file and not the check at first show.
    writeFile(slotFile(3), "not json");
    QTest::mouseClick(page->slotButton(3), Qt::LeftButton);
    QTRY_COMPARE(toastText(*page), QStringLiteral("读取自定义EQ失败，已显示默认曲线"));
    // The whole curve has to go back to flat, because keeping slot 1's points would show them as
    // slot 3's.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(page->curveEditor()->pointFreqGain(i).y(), 0.0);
}

void TestEQCustomContent::failedSlotWriteIsReported()
{
    auto page = makePage();
    QVERIFY(page);
    QSignalSpy edited(page.get(), &EQCustomContent::customPresetEdited);
    QTest::mouseClick(page->slotButton(0), Qt::LeftButton);
    QTest::qWait(60);
    // Read before the switch is turned on, as it is the state that must survive.
    const QByteArray before = readAll(slotFile(0));
    m_fail->failing = true;
    dragPoint(*page, 2, 2);
    QTRY_COMPARE_WITH_TIMEOUT(toastText(*page), QStringLiteral("保存自定义EQ失败"), 3000);
    QVERIFY(toastVisible(*page));
    // customPresetEdited stands for a finished save, so a failed write must not emit it.
    QCOMPARE(edited.count(), 0);
    QCOMPARE(readAll(slotFile(0)), before);
    // The rename is reported the same way.
    answerRename(QStringLiteral("Kick"));
    page->renameCurrentSlot();
    QTRY_COMPARE(edited.count(), 0);
    // Gives the rename's own save time to fail before the checks.
    QTest::qWait(50);
    QCOMPARE(toastText(*page), QStringLiteral("保存自定义EQ失败"));
    QCOMPARE(readAll(slotFile(0)), before);
}

void TestEQCustomContent::exportAndImportRoundTrip()
{
    auto page = makePage();
    QVERIFY(page);
    QTest::mouseClick(page->slotButton(0), Qt::LeftButton);
    QTest::qWait(60);
    dragPoint(*page, 7, 3); // unsaved yet: export takes the curve as shown
    // The gain as shown, unrounded; the file is compared with it after rounding to one decimal.
    const double gain = page->curveEditor()->pointFreqGain(7).y();

    const QString exported = m_data->path() + QStringLiteral("/out.json");
    m_dialogs.saveAnswers = {exported};
    answerConfirm(true);
    page->exportPreset();
    QTRY_COMPARE(toastText(*page), QStringLiteral("已导出"));
    QCOMPARE(m_dialogs.saveDefaults.size(), 1);
    // The suggested file name is the slot's label, here the default one.
    QCOMPARE(QFileInfo(m_dialogs.saveDefaults.first()).fileName(), QStringLiteral("自定义1.json"));
    const QByteArray bytes = readAll(exported);
    QVERIFY(bytes.contains("\n    \"freq\": [\n")); // indented
    const QJsonObject doc = QJsonDocument::fromJson(bytes).object();
    // "sort" ties a file to a slot, so an exported preset leaves it out and can go into any of
    // them.
    QVERIFY(!doc.contains("sort"));
    QCOMPARE(doc.value("name").toString(), QStringLiteral("自定义1"));
    QCOMPARE(doc.value("main_gain").toInt(), 0);
    // Exports keep one decimal: a gain of 1.27 would be written as 1.3.
    QCOMPARE(doc.value("sound").toArray().at(7).toString().toDouble(), std::round(gain * 10) / 10);

    // Into slot 2: its file gets the curve with "sort" 2, and the default
    // name of slot 0 stays a name there.
    QSignalSpy imported(page.get(), &EQCustomContent::customPresetImported);
    QSignalSpy edited(page.get(), &EQCustomContent::customPresetEdited);
    QTest::mouseClick(page->slotButton(2), Qt::LeftButton);
    QTest::qWait(60);
    m_dialogs.openAnswers = {exported};
    answerConfirm(true);
    page->importPreset();
    QTRY_COMPARE(toastText(*page), QStringLiteral("已导入并更新当前自定义槽位"));
    QCOMPARE(imported.count(), 1);
    // The signal names the slot that received the import, not the one the preset came from.
    QCOMPARE(imported.at(0).at(0).toInt(), 2);
    const QJsonObject slot2 = readObject(slotFile(2));
    QCOMPARE(slot2.value("sort").toInt(), 2);
    // Compared as stored text, so the values must pass through the import without being formatted
    // differently.
    QCOMPARE(slot2.value("sound"), doc.value("sound"));
    QCOMPARE(slot2.value("name").toString(), QStringLiteral("自定义1"));
    QCOMPARE(page->slotButton(2)->text(), QStringLiteral("自定义1"));
    QCOMPARE(page->curveEditor()->pointFreqGain(7).y(), std::round(gain * 10) / 10);
    // Into slot 0 itself the default name is no name.
    QTest::mouseClick(page->slotButton(0), Qt::LeftButton);
    QTest::qWait(60);
    m_dialogs.openAnswers = {exported};
    answerConfirm(true);
    page->importPreset();
    // 自定义1 is what slot 0 is called without a name, so storing it would turn a default label into
    // a chosen one.
    QVERIFY(!readObject(slotFile(0)).contains("name"));
    // Past the save delay, so an import that wrongly counted as an edit would add to the signal.
    QTest::qWait(600);
    // The slot 0 edit was saved by the flush before its import; the
    // imports themselves are not edits.
    QCOMPARE(edited.count(), 1);
}

void TestEQCustomContent::malformedImports_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // Valid values for the other three fields, so each row that uses them is wrong in one place
    // and can meet just one message.
    const QByteArray arrays = R"("q": ["1"], "sound": ["1"], "type": ["1"])";
    QTest::newRow("not json") << QByteArray("{ nope") << "导入失败：JSON 格式错误";
    QTest::newRow("array") << QByteArray("[1, 2]") << "导入失败：JSON 格式错误";
    QTest::newRow("missing q") << QByteArray(R"({"freq": ["1"], "sound": ["1"], "type": ["1"]})")
                               << "导入失败：EQ JSON 缺少必要字段或字段类型非法";
    QTest::newRow("freq not array") << QByteArray("{\"freq\": \"100\", " + arrays + "}")
                                    << "导入失败：EQ JSON 缺少必要字段或字段类型非法";
    QTest::newRow("bad freq") << QByteArray("{\"freq\": [\"loud\"], " + arrays + "}") << "导入失败：freq 数值非法";
    QTest::newRow("inf freq") << QByteArray("{\"freq\": [\"inf\"], " + arrays + "}") << "导入失败：freq 数值非法";
    QTest::newRow("NaN q") << QByteArray(R"({"freq": [100], "q": ["NaN"], "sound": [1], "type": [1]})")
                           << "导入失败：Q 数值非法";
    QTest::newRow("-inf gain") << QByteArray(R"({"freq": [100], "q": [1], "sound": ["-inf"], "type": [1]})")
                               << "导入失败：增益数值非法";
    // A value may be a number or text that reads as one; a boolean is neither.
    QTest::newRow("bad q") << QByteArray(R"({"freq": [100], "q": [true], "sound": [1], "type": [1]})")
                           << "导入失败：Q 数值非法";
    // The bad value comes second, so the check has to go through the whole array.
    QTest::newRow("gain with unit")
        << QByteArray(R"({"freq": [100, 200], "q": [1, 1], "sound": [1, "3 dB"], "type": [1, 1]})")
        << "导入失败：增益数值非法";
    QTest::newRow("boolean type") << QByteArray(R"({"freq": [100], "q": [1], "sound": [1], "type": [false]})")
                                  << "导入失败：滤波器类型字段非法";
    // Well formed but not offered, which is a different message from a type field of the wrong
    // kind, as in the row above.
    QTest::newRow("type 6 text") << QByteArray(R"({"freq": [100], "q": [1], "sound": [1], "type": ["6"]})")
                                 << "导入失败：滤波器类型不支持";
    QTest::newRow("unknown type") << QByteArray(R"({"freq": [100], "q": [1], "sound": [1], "type": ["Notch"]})")
                                  << "导入失败：滤波器类型不支持";
    // The field is there and is an array, so the field check passes. The failure comes later, when
    // no band results.
    QTest::newRow("empty freq") << QByteArray(R"({"freq": [], "q": [1], "sound": [1], "type": [1]})")
                                << "导入失败：EQ 数据解析失败";
    QByteArray big = "{\"name\": \"";
    // The name alone fills 1 MiB and the rest goes over it. The JSON is otherwise valid, so the
    // size is the sole reason to refuse it.
    big += QByteArray(1024 * 1024, 'a');
    big += "\", \"freq\": [100], " + arrays + "}";
    QTest::newRow("over 1 MiB") << big << "导入失败：无法读取文件";
    // Empty content tells the test to write no file at all.
    QTest::newRow("missing file") << QByteArray() << "导入失败：无法读取文件";
}

void TestEQCustomContent::malformedImports()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    auto page = makePage();
    QVERIFY(page);
    QTest::mouseClick(page->slotButton(1), Qt::LeftButton);
    QTest::qWait(60);
    const QByteArray before = readAll(slotFile(1));
    const QString label = page->slotButton(1)->text();
    const QString file = m_data->path() + QStringLiteral("/in.json");
    // For the row without content the path stays as it is, but nothing is there to open.
    if (!content.isEmpty())
        writeFile(file, content);
    QSignalSpy imported(page.get(), &EQCustomContent::customPresetImported);
    m_dialogs.openAnswers = {file};
    answerConfirm(true);
    page->importPreset();
    QTRY_COMPARE(toastText(*page), message);
    // A refused import changes nothing: no signal, the same bytes in the file, the same label and
    // all ten points still in view.
    QCOMPARE(imported.count(), 0);
    QCOMPARE(readAll(slotFile(1)), before);
    QCOMPARE(page->slotButton(1)->text(), label);
    QCOMPARE(page->curveEditor()->pointCount(), 10);
}

void TestEQCustomContent::importCleansTheName()
{
    auto page = makePage();
    QVERIFY(page);
    QTest::mouseClick(page->slotButton(3), Qt::LeftButton);
    QTest::qWait(60);
    const QString file = m_data->path() + QStringLiteral("/named.json");
    // Control, format (zero-width space, right-to-left override) and line
    // and paragraph separator characters all go.
    writeFile(file, QByteArray("{\"name\": \"B\\u202Ea\\u0001s\\u2028\\ts\\u200B\\u2029\\n\", \"freq\": [80, 0, 0, 0, 0, 0, 0, 0, 0, 0], "
                               "\"q\": [1], \"sound\": [4], \"type\": [null], \"extra\": 1}"));
    m_dialogs.openAnswers = {file};
    answerConfirm(true);
    page->importPreset();
    QTRY_COMPARE(toastText(*page), QStringLiteral("已导入并更新当前自定义槽位"));
    // Stripping the control, format and separator characters, tab and newline included, leaves
    // just the four letters.
    QCOMPARE(page->slotButton(3)->text(), QStringLiteral("Bass"));
    const QJsonObject slot = readObject(slotFile(3));
    QCOMPARE(slot.value("name").toString(), QStringLiteral("Bass"));
    // A null type is read as type 1 and written as the text "1".
    QCOMPARE(slot.value("type").toArray().at(0).toString(), QStringLiteral("1"));
    // Only 80 Hz is a real band. The other nine frequencies are 0 and have no gain, and the
    // shorter q, sound and type arrays do no harm.
    QCOMPARE(page->curveEditor()->pointCount(), 1);
    // Just the known fields reach the slot file; it is written anew and is not a copy of the
    // import.
    QVERIFY(!slot.contains("extra"));
}

void TestEQCustomContent::frequenciesStayOnTheAxis_data()
{
    QTest::addColumn<bool>("imported");
    QTest::newRow("imported") << true;
    QTest::newRow("in the slot file") << false;
}

// 1e-300 Hz would be written as "0" and come back at the default frequency.
void TestEQCustomContent::frequenciesStayOnTheAxis()
{
    QFETCH(bool, imported);
    const QByteArray bands =
        R"("freq": ["1e-300", 1e9, 440], "q": [1, 1, 1], "sound": [3, -2, 1], "type": [1, 1, 1])";
    if (!imported) {
        QDir().mkpath(slotFolder());
        // A slot file needs its "sort", which an import does without. The bands are the same on
        // both ways in.
        writeFile(slotFile(1), "{\"sort\": 1, " + bands + "}");
    }
    // Made after the file is planted, because the first show reads the slot files.
    auto page = makePage();
    QVERIFY(page);
    QTest::mouseClick(page->slotButton(1), Qt::LeftButton);
    QTest::qWait(60);
    if (imported) {
        const QString file = m_data->path() + QStringLiteral("/extreme.json");
        writeFile(file, "{" + bands + "}");
        m_dialogs.openAnswers = {file};
        answerConfirm(true);
        page->importPreset();
        QTRY_COMPARE(toastText(*page), QStringLiteral("已导入并更新当前自定义槽位"));
    } else {
        // Saved by an edit of another band.
        QSignalSpy edited(page.get(), &EQCustomContent::customPresetEdited);
        // An edit writes the whole curve, so the two limited frequencies reach the file although
        // band 2 is the one that moved.
        dragPoint(*page, 2, 2);
        QTRY_COMPARE_WITH_TIMEOUT(edited.count(), 1, 3000);
    }
    EQCurveEditor *curve = page->curveEditor();
    // 1e-300 Hz is raised to 20 and 1e9 Hz is cut to 20000, while the gains beside them stay.
    QCOMPARE(curve->pointFreqGain(0), QPointF(20, 3));
    QCOMPARE(curve->pointFreqGain(1), QPointF(20000, -2));
    // In the other row band 2 was dragged, so its gain is no longer 1.
    if (imported)
        QCOMPARE(curve->pointFreqGain(2).y(), 1.0);
    const QJsonArray freq = readObject(slotFile(1)).value("freq").toArray();
    QCOMPARE(freq.at(0).toString(), QStringLiteral("20"));
    QCOMPARE(freq.at(1).toString(), QStringLiteral("20000"));
}

void TestEQCustomContent::importRefusesWhatIsNotAFile_data()
{
    // The kinds name things that can be opened like a file but do not end or do not hold data as
    // one does. The test makes the pipe itself and leaves the others to HostileFile.
    HostileFile::addRows({"fifo", "folder", "zero", "urandom"});
}

void TestEQCustomContent::importRefusesWhatIsNotAFile()
{
    QFETCH(QString, kind);
    auto page = makePage();
    QVERIFY(page);
    QTest::mouseClick(page->slotButton(1), Qt::LeftButton);
    QTest::qWait(60);
    const QByteArray before = readAll(slotFile(1));
    const QString path = m_data->path() + QStringLiteral("/not-a-file.json");
    std::thread writer;
    std::atomic<bool> done{false};
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // Should the import open the pipe, a writer comes after 2 s and
        // ends it with a valid preset, so a failure shows instead of a hang.
        writer = std::thread([path, &done] {
            // 40 steps of 50 ms make the 2 s. Looking at `done` between them lets the thread stop
            // early when the import has already refused the pipe.
            for (int i = 0; i < 40 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (done)
                return;
            // Opening a pipe for writing without blocking fails at once if nobody is reading, so
            // the thread ends and does not hang in open().
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                return;
            const QByteArray preset = R"({"freq": [100], "q": [1], "sound": [5], "type": [1]})";
            [[maybe_unused]] const ssize_t n = ::write(fd, preset.constData(), size_t(preset.size()));
            ::close(fd);
        });
    } else {
        QVERIFY(HostileFile::make(kind, path));
    }
    QSignalSpy imported(page.get(), &EQCustomContent::customPresetImported);
    m_dialogs.openAnswers = {path};
    answerConfirm(true);
    // Started just before the import, to measure how long the GUI thread goes without handling
    // events. Refusing the file is not enough if the page freezes first.
    GuiStallDetector detector;
    detector.start();
    page->importPreset();
    QTest::qWait(50);
    QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());
    // Set before the join, so the writer leaves at its next step and the test does not sit out the
    // 2 s.
    done = true;
    if (writer.joinable())
        writer.join();
    QCOMPARE(toastText(*page), QStringLiteral("导入失败：无法读取文件"));
    QCOMPARE(imported.count(), 0);
    QCOMPARE(readAll(slotFile(1)), before);
}

void TestEQCustomContent::selectionChangeWhileTheOpenDialogIsUp()
{
    auto page = makePage();
    QVERIFY(page);
    QTest::mouseClick(page->slotButton(1), Qt::LeftButton);
    QTest::qWait(60);
    const QByteArray slot1 = readAll(slotFile(1));
    const QByteArray slot2 = readAll(slotFile(2));
    const QString file = m_data->path() + QStringLiteral("/good.json");
    writeFile(file, R"({"name": "Late", "freq": [100], "q": [1], "sound": [5], "type": [1]})");
    m_dialogs.openAnswers = {file};
    // Runs inside the open callback: the selection is already on slot 2, and its load is done,
    // when the chosen path is returned to the import that was asked for slot 1.
    m_dialogs.whileOpen = [this] {
        m_coordinator->setActiveSelection(EQActiveProfileCoordinator::Custom, QStringLiteral("2"));
        QTest::qWait(60);
    };
    QSignalSpy imported(page.get(), &EQCustomContent::customPresetImported);
    QSignalSpy edited(page.get(), &EQCustomContent::customPresetEdited);
    answerConfirm(true);
    page->importPreset();
    QCOMPARE(m_dialogs.openCalls.size(), 1);
    QCOMPARE(page->currentSlot(), 2);
    // Longer than the save delay, so a late import or save would have shown by now.
    QTest::qWait(600);
    QCOMPARE(imported.count(), 0);
    QCOMPARE(edited.count(), 0);
    QCOMPARE(readAll(slotFile(1)), slot1);
    // The import goes into neither slot: not slot 1, which is no longer selected, nor slot 2, for
    // which nobody asked.
    QCOMPARE(readAll(slotFile(2)), slot2);
    QCOMPARE(page->slotButton(1)->text(), QStringLiteral("自定义2"));
    QCOMPARE(page->slotButton(2)->text(), QStringLiteral("自定义3"));
    QCOMPARE(page->curveEditor()->pointCount(), 10);
}

// Slot 0 holds +3.3 dB at band 4, slot 1 -4 dB at band 6. An action asked
// for slot 1 either finds the selection put back on slot 0 by the time it is
// answered (a refused send), or is started within slot 1's 25 ms load.
void TestEQCustomContent::actionsAnswerTheSlotTheyWereAskedFor_data()
{
    QTest::addColumn<QString>("action");
    // The test compares these texts word for word to choose its steps, so a wording changed here
    // has to be changed there too.
    QTest::addColumn<QString>("when");
    QTest::newRow("reset, reverted at the question") << "reset" << "reverted at the question";
    QTest::newRow("rename, reverted at the question") << "rename" << "reverted at the question";
    QTest::newRow("import, reverted at the question") << "import" << "reverted at the question";
    QTest::newRow("export, reverted at the question") << "export" << "reverted at the question";
    QTest::newRow("export, reverted at the file dialog") << "export" << "reverted at the file dialog";
    QTest::newRow("reset, load pending, cancelled") << "reset" << "load pending, cancelled";
    QTest::newRow("reset, load pending, confirmed") << "reset" << "load pending, confirmed";
    QTest::newRow("import, load pending, cancelled") << "import" << "load pending, cancelled";
    QTest::newRow("export, load pending, confirmed") << "export" << "load pending, confirmed";
    QTest::newRow("rename, load pending, confirmed") << "rename" << "load pending, confirmed";
}

void TestEQCustomContent::actionsAnswerTheSlotTheyWereAskedFor()
{
    QFETCH(QString, action);
    QFETCH(QString, when);
    QDir().mkpath(slotFolder());
    // The two curves share no raised band, so a value in the wrong file or in view shows which
    // slot it came from.
    for (const auto &[slot, band, gain] : {std::tuple{0, 4, 3.3}, std::tuple{1, 6, -4.0}}) {
        QList<EQBandSlot> bands = EQPresetDocument::defaultBandSlots();
        bands[band].gainDb = gain;
        writeFile(slotFile(slot), QJsonDocument(EQPresetDocument::buildPresetJson(bands, QString(), slot, true)).toJson());
    }
    auto page = makePage();
    QVERIFY(page);
    EQCurveEditor *curve = page->curveEditor();
    QTest::mouseClick(page->slotButton(0), Qt::LeftButton);
    QTest::qWait(60);
    // Makes sure that slot 0's curve really is in view before slot 1 is clicked, otherwise the
    // rows with a pending load would prove nothing.
    QCOMPARE(curve->pointFreqGain(4).y(), 3.3);
    const QByteArray slot0 = readAll(slotFile(0));
    const QByteArray slot1 = readAll(slotFile(1));
    const QString file = m_data->path() + QStringLiteral("/file.json");
    writeFile(file, R"({"name": "File", "freq": [100], "q": [1], "sound": [5], "type": [1]})");
    const QString exported = m_data->path() + QStringLiteral("/exported.json");
    m_dialogs.openAnswers = {file};
    m_dialogs.saveAnswers = {exported};
    QSignalSpy imported(page.get(), &EQCustomContent::customPresetImported);
    QSignalSpy edited(page.get(), &EQCustomContent::customPresetEdited);

    const bool reverted = when.startsWith("reverted");
    // Puts the selection back and waits past the load, so that slot 0 is in view again when the
    // dialog gets its answer.
    const auto revert = [this] {
        m_coordinator->setActiveSelection(EQActiveProfileCoordinator::Custom, QStringLiteral("0"));
        QTest::qWait(60);
    };
    QTest::mouseClick(page->slotButton(1), Qt::LeftButton);
    // In these rows slot 1 is fully loaded before the action starts. The other rows go on at once,
    // while its load is still waiting.
    if (reverted)
        QTest::qWait(60);
    // Within the load the question is answered at once.
    const int pollMs = reverted ? 10 : 0;
    const bool atQuestion = when == "reverted at the question";
    if (when == "reverted at the file dialog")
        m_dialogs.whileSave = m_dialogs.whileOpen = revert;
    // The answer is arranged before the action, which returns only after its dialog. `atQuestion`
    // decides whether the selection is changed while that dialog is up.
    if (action == "rename")
        answerRename(QStringLiteral("Bass"), atQuestion ? revert : std::function<void()>(), pollMs);
    else
        answerConfirm(when != "load pending, cancelled", atQuestion ? revert : std::function<void()>(), pollMs);
    if (action == "reset")
        page->resetCurrentSlot();
    else if (action == "import")
        page->importPreset();
    else if (action == "export")
        page->exportPreset();
    else
        page->renameCurrentSlot();
    // Covers the slot load and the save delay, so what follows sees the final state.
    QTest::qWait(700);

    if (reverted) {
        // Slot 0 is in view again, as it was, and nothing was done to it.
        QCOMPARE(page->currentSlot(), 0);
        QCOMPARE(curve->pointFreqGain(4).y(), 3.3);
        // An answer meant for slot 1 must not be applied to the slot now in view, and slot 1 is no
        // longer selected, so both files keep their bytes.
        QCOMPARE(readAll(slotFile(0)), slot0);
        QCOMPARE(readAll(slotFile(1)), slot1);
        QCOMPARE(page->slotButton(0)->text(), QStringLiteral("自定义1"));
        QVERIFY(!QFileInfo::exists(exported));
        QCOMPARE(imported.count(), 0);
        QCOMPARE(edited.count(), 0);
        return;
    }
    // Slot 1's own curve, never slot 0's, is what the action saw.
    QCOMPARE(page->currentSlot(), 1);
    // Handled apart, since this is the one case with a pending load in which slot 1's own curve is
    // meant to be lost.
    if (action == "reset" && when == "load pending, confirmed") {
        // Reset from slot 1's curve, and that reset is what slot 1 keeps.
        QCOMPARE(curve->pointFreqGain(6).y(), 0.0);
        // One save, for the reset. A load that came late would bring back the -4 dB at band 6.
        QCOMPARE(edited.count(), 1);
        QCOMPARE(savedGain(slotFile(1), 6), 0.0);
        QCOMPARE(readAll(slotFile(0)), slot0);
        return;
    }
    // Band 4 flat and band 6 at -4 dB is slot 1's curve, so its load was not skipped or overtaken
    // by the action.
    QCOMPARE(curve->pointFreqGain(4).y(), 0.0);
    QCOMPARE(curve->pointFreqGain(6).y(), -4.0);
    if (action == "export") {
        const QJsonObject doc = readObject(exported);
        QCOMPARE(doc.value("name").toString(), QStringLiteral("自定义2"));
        // Slot 0 has 3.3 dB here, so a zero shows that the export did not take the curve that was
        // in view before.
        QCOMPARE(doc.value("sound").toArray().at(4).toString().toDouble(), 0.0);
        QCOMPARE(doc.value("sound").toArray().at(6).toString().toDouble(), -4.0);
        return;
    }
    if (action == "rename") {
        QCOMPARE(readObject(slotFile(1)).value("name").toString(), QStringLiteral("Bass"));
    } else {
        // Cancelled: the next edit saves slot 1's curve with that edit.
        QCOMPARE(readAll(slotFile(1)), slot1);
        // The new save has to add band 2 to slot 1's own values, which the checks of bands 4 and 6
        // below confirm.
        dragPoint(*page, 2, 3);
        QTRY_COMPARE_WITH_TIMEOUT(edited.count(), 1, 3000);
        QVERIFY(savedGain(slotFile(1), 2) > 1.0);
    }
    QCOMPARE(savedGain(slotFile(1), 4), 0.0);
    QCOMPARE(savedGain(slotFile(1), 6), -4.0);
    QCOMPARE(readAll(slotFile(0)), slot0);
}

// The edit lands before the rename's own save has run: both are kept.
void TestEQCustomContent::aRenameSurvivesAnEditRightAfterIt()
{
    auto page = makePage();
    QVERIFY(page);
    QSignalSpy edited(page.get(), &EQCustomContent::customPresetEdited);
    QTest::mouseClick(page->slotButton(0), Qt::LeftButton);
    QTest::qWait(60);
    answerRename(QStringLiteral("Bass"));
    page->renameCurrentSlot();
    // No wait after the rename, so its save has not been reported yet when the drag begins.
    dragPoint(*page, 3, 3);
    // The name and the edit are announced together, by a single signal.
    QTRY_COMPARE_WITH_TIMEOUT(edited.count(), 1, 3000);
    QTest::qWait(100);
    const QJsonObject saved = readObject(slotFile(0));
    QCOMPARE(saved.value("name").toString(), QStringLiteral("Bass"));
    QVERIFY(savedGain(slotFile(0), 3) > 1.0);
    // Hiding and showing makes the page read its slots again, so the label that follows comes from
    // the file.
    page->hide();
    page->show();
    QCOMPARE(page->slotButton(0)->text(), QStringLiteral("Bass"));
}

void TestEQCustomContent::exportFailuresAreReported()
{
    auto page = makePage();
    QVERIFY(page);
    QTest::mouseClick(page->slotButton(0), Qt::LeftButton);
    QTest::qWait(60);
    answerRename(QStringLiteral("a/b:c*d?\"<>|"));
    page->renameCurrentSlot();
    // The label keeps the name as typed; only the suggested file name is changed.
    QCOMPARE(page->slotButton(0)->text(), QStringLiteral("a/b:c*d?\"<>|"));

    // A folder in the way of the target.
    const QString folder = m_data->path() + QStringLiteral("/taken.json");
    QVERIFY(QDir().mkpath(folder));
    m_dialogs.saveAnswers = {folder};
    answerConfirm(true);
    page->exportPreset();
    QTRY_COMPARE(toastText(*page), QStringLiteral("导出失败：无法写入文件"));
    // Each of the nine characters that file names may not hold becomes one underscore: three
    // between the letters and, after them, five for ?, \", <, > and |, plus the extension.
    QCOMPARE(QFileInfo(m_dialogs.saveDefaults.last()).fileName(), QStringLiteral("a_b_c_d_____.json"));

    // A write that fails part way leaves the earlier file as it was.
    const QString existing = m_data->path() + QStringLiteral("/keep.json");
    writeFile(existing, "previous export");
    // From here on writes fail, and the earlier file has to survive because it is replaced only by
    // a complete new one.
    m_fail->failing = true;
    m_dialogs.saveAnswers = {existing};
    QTest::qWait(200); // past the toast's duplicate guard
    answerConfirm(true);
    page->exportPreset();
    QTRY_COMPARE(toastText(*page), QStringLiteral("导出失败：无法写入文件"));
    QCOMPARE(readAll(existing), QByteArray("previous export"));
}

// Under a file-size limit the write fails only at the end: neither the slot
// save nor the export may be taken as done.
void TestEQCustomContent::writesCutShortAreReported()
{
    auto page = makePage();
    QVERIFY(page);
    QTest::mouseClick(page->slotButton(0), Qt::LeftButton);
    QTest::qWait(60);
    // Both files are in place before the limit is set, while writing still works.
    const QByteArray slotBefore = readAll(slotFile(0));
    const QString existing = m_data->path() + QStringLiteral("/keep.json");
    writeFile(existing, "previous export");
    QSignalSpy edited(page.get(), &EQCustomContent::customPresetEdited);
    {
        // 64 bytes are far less than a preset with ten bands. The limit lasts until the end of the
        // block, so the comparisons after it run without it.
        FileSizeLimit limit(64);
        QVERIFY(limit.ok());
        dragPoint(*page, 2, 2);
        QTRY_COMPARE_WITH_TIMEOUT(toastText(*page), QStringLiteral("保存自定义EQ失败"), 3000);
        // No signal either: the slot counts as saved only when the whole file has been written.
        QCOMPARE(edited.count(), 0);
        QTest::qWait(200); // past the toast's duplicate guard
        m_dialogs.saveAnswers = {existing};
        answerConfirm(true);
        page->exportPreset();
        QTRY_COMPARE(toastText(*page), QStringLiteral("导出失败：无法写入文件"));
    }
    QCOMPARE(readAll(slotFile(0)), slotBefore);
    QCOMPARE(readAll(existing), QByteArray("previous export"));
}

void TestEQCustomContent::actionsNeedASelectedSlot()
{
    auto page = makePage();
    QVERIFY(page);
    // Sharing asks for the device model first.
    page->setDevicePid("7");
    QSignalSpy share(page.get(), &EQCustomContent::shareRequested);
    using Action = void (EQCustomContent::*)();
    // Runs the five actions through one list of member pointers, as they must all give the same
    // answer when no slot is selected.
    for (Action action : {&EQCustomContent::renameCurrentSlot, &EQCustomContent::resetCurrentSlot,
                          &EQCustomContent::exportPreset, &EQCustomContent::importPreset,
                          &EQCustomContent::openShareDialog}) {
        page->toast()->hideTimer() ? page->toast()->hideTimer()->stop() : void();
        // All five give the same message, so each round waits until the toast accepts a repeated
        // text again.
        QTest::qWait(160);
        (page.get()->*action)();
        QCOMPARE(toastText(*page), QStringLiteral("请先选择一个自定义按钮"));
        // The page must refuse before it asks: a question opened here would have nobody to answer
        // it.
        QVERIFY(!currentConfirmDialog());
    }
    QCOMPARE(share.count(), 0);
    QVERIFY(m_dialogs.openCalls.isEmpty());
    QVERIFY(m_dialogs.saveDefaults.isEmpty());

    // The test track asks the same and plays nothing.
    EQSoundEffectTestWidget *player = page->testTrackWidget();
    QSignalSpy clicked(player, &EQSoundEffectTestWidget::testTrackClicked);
    QTest::qWait(160);
    // Hidden first, so a visible toast afterwards comes from the click on the track and not from
    // the loop above.
    page->toast()->frame()->hide();
    QTest::mouseClick(player->trackLabel(0), Qt::LeftButton);
    QVERIFY(toastVisible(*page));
    QCOMPARE(toastText(*page), QStringLiteral("请先选择一个自定义按钮"));
    QCOMPARE(clicked.count(), 0);
    // The player was not even given a track, beyond the signal staying silent.
    QVERIFY(player->player()->source().isEmpty());

    // With a slot, the share action hands the slot on; the icon's text does
    // what the icon does.
    QTest::mouseClick(page->slotButton(3), Qt::LeftButton);
    QList<CustomClickableLabel *> labels = page->findChildren<CustomClickableLabel *>();
    // Clicks every label with this text. The single signal counted below shows that one click asks
    // to share once.
    for (CustomClickableLabel *l : labels)
        if (l->text() == QStringLiteral("分享"))
            QTest::mouseClick(l, Qt::LeftButton);
    QCOMPARE(share.count(), 1);
    QCOMPARE(share.at(0).at(0).toInt(), 3);
}

void TestEQCustomContent::microphonePageFollowsWithoutFiles()
{
    auto headset = makePage();
    QVERIFY(headset);
    // Shares the coordinator with the headset page, and that is the way the selection reaches it.
    // It is not shown, as makePage() leaves mode 1 hidden.
    auto mic = makePage(1);
    QVERIFY(mic);
    QTest::mouseClick(headset->slotButton(1), Qt::LeftButton);
    QTest::qWait(60);
    dragPoint(*headset, 4, 3);
    QTest::mouseClick(headset->slotButton(3), Qt::LeftButton);
    QCOMPARE(mic->currentSlot(), 3);
    QVERIFY(mic->slotButton(3)->isChecked());
    QTest::qWait(100);
    // The microphone page takes over the selection but not the curve, so the edit made on the
    // headset page must not appear here.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(mic->curveEditor()->pointFreqGain(i).y(), 0.0);
    // No folder for it at all, so the page has not written a set of default slots either.
    QVERIFY(!QDir(m_data->path() + QStringLiteral("/KAVRO-tests/KAVRO/MicCustomEQ")).exists());
    // An official preset leaves no slot checked, and edits save nothing.
    m_coordinator->setActiveSelection(EQActiveProfileCoordinator::OfficialBasic, QStringLiteral("3"));
    QCOMPARE(headset->currentSlot(), -1);
    QCOMPARE(mic->currentSlot(), -1);
    // Lets earlier saves finish before the spy is connected, so they are not taken for a result of
    // the next drag.
    QTest::qWait(600);
    QSignalSpy edited(headset.get(), &EQCustomContent::customPresetEdited);
    // The curve can still be dragged without a selected slot, but there is no file that the edit
    // would belong to.
    dragPoint(*headset, 2, 2);
    QTest::qWait(700);
    QCOMPARE(edited.count(), 0);
}

void TestEQCustomContent::tuningGuideOpensAndCloses()
{
    auto page = makePage();
    QVERIFY(page);
    page->setTuningImage(QStringLiteral(":/images/tiaoyin.png"));
    QVERIFY(!page->tuningIcon()->pixmap().isNull());
    QSignalSpy clicked(page.get(), &EQCustomContent::tuningInstructionClicked);
    // One picture that exists and one that does not: the dialog has to open at the same size for
    // both.
    for (const QString &image : {QStringLiteral(":/images/shuoming.png"), QStringLiteral(":/images/none.png")}) {
        page->setTuningInstructionImage(image);
        // These are filled in by the timer while the dialog is up. Taking them by reference works
        // because the click on the icon does not return until the dialog is closed.
        bool seen = false;
        QSize size;
        QPoint close;
        bool picture = false;
        QTimer::singleShot(0, page.get(), [&] {
            TuningInstructionDialog *d = TuningInstructionDialog::current();
            QVERIFY(d);
            seen = true;
            size = d->size();
            close = d->closeButton()->pos();
            picture = !d->pictureLabel()->pixmap().isNull();
            if (image.contains("shuoming"))
                d->grab().save(galleryPath(QStringLiteral("tuning_instruction_dialog.png")));
            // The signal follows the closing of the dialog. The first round therefore sees 0 while
            // it is open, and the second sees 1, left by the first.
            QCOMPARE(clicked.count(), 0 + (image.contains("none") ? 1 : 0));
            // Ends the dialog's event loop; without it the click below would not come back.
            d->closeButton()->click();
        });
        QTest::mouseClick(page->tuningIcon(), Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(size, QSize(772, 441));
        QCOMPARE(close, QPoint(724, 33));
        // For the missing picture the label stays empty.
        QCOMPARE(picture, image.contains("shuoming"));
    }
    QCOMPARE(clicked.count(), 2);
}

void TestEQCustomContent::pageLook()
{
    auto page = makePage();
    QVERIFY(page);
    page->setTuningImage(QStringLiteral(":/images/tiaoyin.png"));
    QCOMPARE(page->size(), QSize(1080, 534));
    QTest::mouseClick(page->slotButton(1), Qt::LeftButton);
    QTest::qWait(60);
    // Over the window's dark background, as the program shows it.
    QImage image(page->size(), QImage::Format_ARGB32);
    image.fill(QColor(0x14, 0x15, 0x23));
    // DrawChildren leaves out the page's own window background, so the colour filled in above
    // shows wherever the widgets paint nothing.
    page->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.save(galleryPath(QStringLiteral("custom_eq_page.png")));
    // The card, the checked slot button (gradient) and an unchecked one.
    QVERIFY(near(image.pixelColor(40, 110), QColor(0x25, 0x26, 0x38), 4));
    // The button's rectangle in the page's coordinates, which are also those of the picture. The
    // buttons may sit in nested widgets, so their own pos() would not do.
    auto onPage = [&page](int slot) {
        QAbstractButton *b = page->slotButton(slot);
        return QRect(b->mapTo(page.get(), QPoint(0, 0)), b->size());
    };
    const QRect checked = onPage(1);
    const QRect unchecked = onPage(2);
    // 40 pixels left of the centre, to sample the button's fill and not its text.
    const QColor fill = image.pixelColor(checked.center() + QPoint(-40, 0));
    QVERIFY2(fill.blue() > 150, qPrintable(fill.name()));
    const QColor empty = image.pixelColor(unchecked.center() + QPoint(-40, 0));
    // Either little blue or little red is accepted, which still rules out the strong blue and
    // purple of a checked button.
    QVERIFY2(empty.blue() < 120 || empty.red() < 60, qPrintable(empty.name()));
}

QTEST_MAIN(TestEQCustomContent)
#include "tst_EQCustomContent.moc"
