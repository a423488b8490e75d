// The whole window on a slow disk: every sync to disk takes 300 ms (the
// slow-sync library is preloaded), and no action a person takes may keep
// the GUI thread waiting past the stall detector's bound.
#include "GuiStallDetector.h"
#include "app/WindowTestSetUp.h"

#include "app/devicepage/EquipmentContentsBar.h"
#include "app/devicepage/EquipmentSettingsBar.h"
#include "app/preferences/StartupPreferences.h"
#include "app/settings/CustomSettingsForm.h"
#include "app/settings/SettingsLanguageComboBox.h"
#include "app/settings/SettingsSquareRadio.h"
#include "app/sidebar/AudioSettingsMenuItem.h"
#include "app/sidebar/EQSubMenuItem.h"
#include "eq/EQPresetDocument.h"
#include "eq/ui/curve/EQCurveEditor.h"
#include "eq/ui/custom/EQCustomContent.h"
#include "eq/ui/official/EQOfficialPresetContent.h"
#include "platform/AutoStartEntry.h"
#include "platform/FileWriteQueue.h"
#include "platform/MonotonicClock.h"
#include "platform/SettingsStore.h"
#include "protocol/HidProtocolService.h"
#include "eq/ui/official/EqPresetCard.h"
#include "eq/ui/official/EqPresetCardPanel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>
#include <memory>

namespace {

// Several waits below are multiples of this delay: kSyncDelayMs * 2 is 600 ms, room for two slowed
// syncs in a row.
constexpr long kSyncDelayMs = 300;

// The preloaded library's knob: every sync waits `delayMs`, except those of
// files whose path holds `spare`.
bool slowDisk(long delayMs, const QByteArray &spare = QByteArray())
{
    using Configure = void (*)(long, const char *);
    // RTLD_DEFAULT searches the libraries already loaded into the process, so the test needs no
    // link dependency on the preloaded one; without it the lookup gives null and the function
    // returns false.
    const auto configure = reinterpret_cast<Configure>(dlsym(RTLD_DEFAULT, "kavro_test_sync_configure"));
    if (!configure)
        return false;
    configure(delayMs, spare.constData());
    return true;
}

// The longest gap since `stalls` started stays under the bound.
void checkNoStall(GuiStallDetector &stalls)
{
    // The gap is read first, then the detector stops. QVERIFY2 returns only from this helper: a
    // failure marks the row as failed, but the caller goes on with its next statement. A gap equal
    // to the bound fails too.
    const qint64 gap = stalls.longestGapMs();
    stalls.stop();
    QVERIFY2(gap < GuiStallDetector::bound(), qPrintable(QStringLiteral("the GUI thread stalled for %1 ms").arg(gap)));
}

// What a row does. The test body branches on it, above all to decide which set-up still runs at
// full speed before the disk turns slow and the measuring starts.
enum class Action {
    Start,
    CustomTabOnNewProfile,
    SlotClicks,
    CurveDrag,
    OfficialPreset,
    AutostartBox,
    LanguageSwitch,
    CloseChoices,
};

} // namespace

// Lets an Action travel through the test table's column and QFETCH. The macro has to stand at
// global scope, so it comes after the unnamed namespace.
Q_DECLARE_METATYPE(Action)

class TestSlowDiskWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void noActionWaitsOnTheDisk_data();
    void noActionWaitsOnTheDisk();

private:
    // The path is worked out on each call, so it follows the folders that initTestCase()
    // redirects. Slots count from 0, which makes slot9.json the tenth.
    QString slotFile(int slot) const
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
               + QStringLiteral("/CustomEQ/slot%1.json").arg(slot);
    }
    // The folder rather than the file: used as the spared path, it covers whatever is written
    // beside the settings file too.
    QString settingsFolder() const { return QFileInfo(Platform::SettingsStore::global().fileName()).absolutePath(); }
    bool openDevicePage();
    EQCustomContent *openCustomTab();

    QTemporaryDir m_home;
    std::unique_ptr<SimulatedKavro> m_sim;
    std::unique_ptr<HeadphonesDevice> m_window;
    // Windows get a pointer to this clock, so it must outlive them; cleanup() destroys each row's
    // window while the clock is still there.
    Platform::ManualClock m_clock;
};

void TestSlowDiskWindow::initTestCase()
{
    QVERIFY(m_home.isValid());
    // A delay of 0 changes no timing; the call is here for its result. Without the library every
    // row would run on a fast disk and pass without testing anything.
    QVERIFY2(slowDisk(0), "the slow-sync library is not preloaded");
    WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
}

void TestSlowDiskWindow::init()
{
    slowDisk(0);
    m_sim = WindowTestSetUp::freshSimulation();
    // Each row starts as a new profile. The later waits for slot9.json rely on this: a file left
    // by an earlier row would end them at once.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
}

void TestSlowDiskWindow::cleanup()
{
    // What is still queued goes at full speed.
    slowDisk(0);
    // The queue is shared by the whole process, so it is emptied here. A write still waiting could
    // otherwise land in the next row's profile after init() has cleared it.
    QVERIFY(Platform::FileWriteQueue::shared().waitForIdle(20000));
    // The window was made from the simulation, so it goes first.
    m_window.reset();
    m_sim.reset();
}

bool TestSlowDiskWindow::openDevicePage()
{
    return WindowTestSetUp::openDevicePage(*m_sim, *m_window);
}

EQCustomContent *TestSlowDiskWindow::openCustomTab() { return WindowTestSetUp::openCustomEqualizerTab(*m_window); }

// Each action twice: once with the settings file's syncs spared, so that
// the row looks at the program's own files, and once with every sync slow
// ("with settings"), the settings' own saves included.
void TestSlowDiskWindow::noActionWaitsOnTheDisk_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("settings");
    const QList<QPair<const char *, Action>> actions{
        {"the start", Action::Start},
        {"the custom tab on a new profile", Action::CustomTabOnNewProfile},
        {"slot clicks", Action::SlotClicks},
        {"a curve drag and its save", Action::CurveDrag},
        {"an official preset", Action::OfficialPreset},
        {"the autostart box", Action::AutostartBox},
        {"a language switch", Action::LanguageSwitch},
        {"the close choices", Action::CloseChoices},
    };
    for (const auto &[name, action] : actions) {
        // The language and close choices get only the row with slow settings, and the custom tab
        // only the one without: 6 rows plus 7, 13 in all.
        if (action != Action::LanguageSwitch && action != Action::CloseChoices)
            QTest::newRow(name) << action << false;
        // The custom tab saves no settings: nothing to wait for there.
        if (action != Action::CustomTabOnNewProfile)
            QTest::newRow(qPrintable(QStringLiteral("%1, with settings").arg(QLatin1String(name)))) << action << true;
    }
}

// Each branch prepares at full speed, turns the slow disk on, starts the detector, acts, and lets
// the event loop run on before it reads the longest gap. Set-up placed after stalls.start() would
// count against the action.
void TestSlowDiskWindow::noActionWaitsOnTheDisk()
{
    QFETCH(Action, action);
    QFETCH(bool, settings);
    // The closing slash keeps the match to this folder: without it, a folder "conf" would also
    // spare files in "conf2".
    const QByteArray spare = settings ? QByteArray() : QFile::encodeName(settingsFolder() + QLatin1Char('/'));
    if (action == Action::OfficialPreset)
        WindowTestSetUp::offerRockPreset(*m_sim);
    const QString entry = Platform::AutoStartEntry::filePath(kAutoRunEntryName);
    // With the old entry gone, finding the file later proves that this row wrote it.
    QFile::remove(entry);

    GuiStallDetector stalls;
    if (action == Action::Start) {
        // As the program starts: the autostart entry, then the window.
        QVERIFY(slowDisk(kSyncDelayMs, spare));
        stalls.start();
        syncAutoRunAtStartup();
        m_window = WindowTestSetUp::makeWindow(*m_sim, &m_clock);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(QTest::qWaitFor([this] { return m_window->deferredPagesReady(); }, 10000));
        QVERIFY(openDevicePage());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(entry), 5000);
        // One more sync's time with the event loop running, so that a wait that comes late still
        // shows up as a gap.
        QTest::qWait(kSyncDelayMs);
        checkNoStall(stalls);
        return;
    }

    m_window = WindowTestSetUp::makeWindow(*m_sim, &m_clock);
    QVERIFY(WindowTestSetUp::showAndWatch(*m_window, stalls));
    // showAndWatch() used the detector for showing the window. It is started again below, once the
    // disk is slow, so that only the action is measured.
    stalls.stop();
    if (action == Action::AutostartBox || action == Action::LanguageSwitch || action == Action::CloseChoices) {
        QVERIFY(WindowTestSetUp::clickSettings(*m_window));
        CustomSettingsForm *page = m_window->settingsPage();
        QVERIFY(QTest::qWaitFor([page] { return page->isVisible(); }, 3000));
        QVERIFY(slowDisk(kSyncDelayMs, spare));
        stalls.start();
        if (action == Action::AutostartBox) {
            QVERIFY(WindowInput::click(page->autoStartOption()));
            // The box starts out checked: the first click must clear it and leave no entry, the
            // second must write the entry again.
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(entry) && !page->autoStartOption()->isChecked(), 5000);
            QVERIFY(WindowInput::click(page->autoStartOption()));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(entry), 5000);
        } else if (action == Action::LanguageSwitch) {
            page->languageComboBox()->setCurrentIndex(1);
            QTest::qWait(kSyncDelayMs * 2);
            page->languageComboBox()->setCurrentIndex(0);
        } else {
            QVERIFY(WindowInput::click(page->minimizeToTrayOption()));
            QTest::qWait(kSyncDelayMs * 2);
            QVERIFY(WindowInput::click(page->exitOnCloseOption()));
        }
        QTest::qWait(kSyncDelayMs * 2);
        checkNoStall(stalls);
        return;
    }

    QVERIFY(openDevicePage());
    if (action == Action::OfficialPreset) {
        EquipmentContentsBar *bar = m_window->contentsBar();
        QVERIFY(slowDisk(kSyncDelayMs, spare));
        stalls.start();
        EQSubMenuItem *equalizer = m_window->settingsBar()->audioItem()->subItem(1);
        QVERIFY(QTest::qWaitFor([&] { return equalizer->isVisible(); }, 3000));
        QVERIFY(WindowInput::click(equalizer));
        QTRY_VERIFY_WITH_TIMEOUT(!bar->officialPresets()->musicPanel()->cards().isEmpty(), 5000);
        AudioUi::EqPresetCard *card = nullptr;
        for (AudioUi::EqPresetCard *c : bar->officialPresets()->musicPanel()->cards())
            if (c->text() == QStringLiteral("摇滚"))
                card = c;
        QVERIFY(card);
        // The spy exists before the click. wait() reports only a signal that arrives while it
        // waits, so the send has to finish after the click has returned.
        QSignalSpy sent(m_window->hidService(), &HidProtocolService::eqSendSucceeded);
        QVERIFY(WindowInput::click(card));
        QVERIFY(sent.wait(5000));
        QTest::qWait(kSyncDelayMs * 3); // the list's cache file on its way
        checkNoStall(stalls);
        return;
    }

    if (action == Action::CustomTabOnNewProfile) {
        // Here opening the tab is itself the action, so the disk is slow beforehand. The other
        // custom tab rows first let the default slots reach the disk at full speed.
        QVERIFY(slowDisk(kSyncDelayMs, spare));
        stalls.start();
    }
    EQCustomContent *custom = openCustomTab();
    QVERIFY(custom);
    if (action == Action::CustomTabOnNewProfile) {
        // Ten default slots on their way to the disk, the labels there at once.
        QCOMPARE(custom->slotButton(9)->text(), EQPresetDocument::defaultSlotName(9));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(slotFile(9)), 10000);
        checkNoStall(stalls);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(slotFile(9)), 10000);

    QVERIFY(slowDisk(kSyncDelayMs, spare));
    stalls.start();
    QSignalSpy sent(m_window->hidService(), &HidProtocolService::eqSendSucceeded);
    if (action == Action::SlotClicks) {
        for (int slot : {1, 2, 3}) {
            QVERIFY(WindowInput::click(custom->slotButton(slot)));
            QVERIFY(sent.wait(5000));
        }
        checkNoStall(stalls);
        return;
    }

    // A drag on the curve, its save 500 ms later, then a click on another
    // slot while that save is still on the disk.
    QVERIFY(WindowInput::click(custom->slotButton(0)));
    QVERIFY(sent.wait(5000));
    QTest::qWait(100); // the slot's curve is loaded
    EQCurveEditor *curve = custom->curveEditor();
    const QPoint at = curve->pointViewportPosition(4).toPoint();
    // Viewport y grows downwards, so -40 raises the gain; the check for more than 0.5 below proves
    // that the drag really took hold of the point.
    QVERIFY(WindowInput::drag(WindowInput::locate(curve->viewport(), at), at + QPoint(0, -40)));
    const double dragged = curve->pointFreqGain(4).y();
    QVERIFY(dragged > 0.5);
    QSignalSpy edited(custom, &EQCustomContent::customPresetEdited);
    QVERIFY(edited.wait(5000));
    QVERIFY(WindowInput::drag(WindowInput::locate(curve->viewport(), curve->pointViewportPosition(4).toPoint()),
                              curve->pointViewportPosition(4).toPoint() + QPoint(0, -20)));
    const double again = curve->pointFreqGain(4).y();
    // The save starts 500 ms after the edit and its sync takes 300 ms, so after 550 ms it is under
    // way with about 250 ms left. The two clicks below leave slot 0 and come back within that
    // time.
    QTest::qWait(550); // its save starts
    QVERIFY(WindowInput::click(custom->slotButton(1)));
    QVERIFY(WindowInput::click(custom->slotButton(0)));
    QTRY_COMPARE(curve->pointFreqGain(4).y(), again); // read back before it is on disk
    QTRY_VERIFY_WITH_TIMEOUT(edited.size() >= 2, 5000);
    QTest::qWait(kSyncDelayMs * 2);
    checkNoStall(stalls);
    // This wait may hold the GUI thread, so it comes after the measuring. The file is read only
    // once the queue is idle.
    QVERIFY(Platform::FileWriteQueue::shared().waitForIdle(10000));
    QFile f(slotFile(0));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Gains are stored as strings: a plain JSON number would come out of toString() empty and
    // compare as 0.
    QCOMPARE(QJsonDocument::fromJson(f.readAll()).object().value("sound").toArray().at(4).toString().toDouble(), again);
}

QTEST_MAIN(TestSlowDiskWindow)
#include "tst_SlowDiskWindow.moc"
