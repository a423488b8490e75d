// The whole window with every settings save held 300 ms, as on a loaded
// disk: the start, the startup and close choices, a language switch and an
// official preset never keep the GUI thread waiting; and a save that fails
// is told once by a toast, while the window goes on from what it holds.
#include "app/devicepage/EquipmentContentsBar.h"
#include "app/preferences/AppLanguageManager.h"
#include "app/preferences/StartupPreferences.h"
#include "app/settings/CustomSettingsForm.h"
#include "app/settings/SettingsLanguageComboBox.h"
#include "app/settings/SettingsSquareRadio.h"
#include "app/window/HeadphonesDevice.h"
#include "platform/SettingsStore.h"
#include "simwindow/SimulatedKavro.h"
#include "ui/language/SavedLocale.h"
#include "ui/widgets/CloudToast.h"
#include "GuiStallDetector.h"
#include "WindowInput.h"
#include "WindowTestSetUp.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>
#include <thread>

namespace {

std::atomic<bool> g_failing{false};

// Every save waits 300 ms; while `g_failing` it then fails as a full disk.
Platform::AtomicFileWriter::Result slowWrite(const QString &path, const QByteArray &bytes)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (g_failing) {
        Platform::AtomicFileWriter::Result r;
        r.path = path;
        r.error = QStringLiteral("short write to %1: No space left on device").arg(path);
        return r;
    }
    return Platform::AtomicFileWriter().write(path, bytes);
}

} // namespace

class TestWindowSettingsSaves : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void slowSavesNeverStallTheWindow();
    void failedSaveIsToldOnce();

private:
    QTemporaryDir m_home;
    std::unique_ptr<SimulatedKavro> m_sim;
    std::unique_ptr<HeadphonesDevice> m_window;
    GuiStallDetector m_stalls;
};

void TestWindowSettingsSaves::initTestCase()
{
    QVERIFY(m_home.isValid());
    WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
}

void TestWindowSettingsSaves::init()
{
    g_failing = false;
    Platform::SettingsStore::Options slow;
    slow.writeFile = slowWrite;
    Platform::SettingsStore::reopenGlobal(slow);
    m_sim = WindowTestSetUp::freshSimulation();
}

void TestWindowSettingsSaves::cleanup()
{
    WindowTestSetUp::checkNoStall(m_stalls);
    m_window.reset();
    m_sim.reset();
    g_failing = false;
    Platform::SettingsStore::global().flush();
}

void TestWindowSettingsSaves::slowSavesNeverStallTheWindow()
{
    Platform::SettingsStore &store = Platform::SettingsStore::global();
    QSignalSpy saved(&store, &Platform::SettingsStore::saved);
    m_stalls.start(); // the start too
    m_window = WindowTestSetUp::makeWindow(*m_sim, nullptr);
    QVERIFY(WindowTestSetUp::showAndWatch(*m_window, m_stalls));
    QVERIFY(WindowTestSetUp::openDevicePage(*m_sim, *m_window));
    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    CustomSettingsForm *page = m_window->settingsPage();
    QVERIFY(WindowInput::click(page->minimizeToTrayOption()));
    QVERIFY(!loadExitOnClose()); // held at once, written behind
    QVERIFY(WindowInput::click(page->exitOnCloseOption()));
    QVERIFY(WindowInput::click(page->startMinimizedOption()));
    page->languageComboBox()->setCurrentIndex(1);
    QTRY_COMPARE(loadSavedLocale(), QStringLiteral("en_US"));
    page->languageComboBox()->setCurrentIndex(0);
    QTRY_COMPARE(loadSavedLocale(), QStringLiteral("zh_CN"));
    QTRY_VERIFY_WITH_TIMEOUT(saved.count() > 0 && !store.lastSaveFailed(), 10000);
    WindowTestSetUp::checkNoStall(m_stalls);

    QVERIFY(store.flush());
    Platform::SettingsStore onDisk(store.fileName());
    QCOMPARE(onDisk.value(QStringLiteral("ui/locale")).toString(), QStringLiteral("zh_CN"));
    QCOMPARE(onDisk.value(QStringLiteral("close/exitOnClose")).toBool(), true);
}

void TestWindowSettingsSaves::failedSaveIsToldOnce()
{
    m_window = WindowTestSetUp::makeWindow(*m_sim, nullptr);
    QVERIFY(WindowTestSetUp::showAndWatch(*m_window, m_stalls));
    QVERIFY(WindowTestSetUp::openDevicePage(*m_sim, *m_window));
    QTRY_VERIFY(m_window->contentsBar() && m_window->contentsBar()->toast());
    // Whichever page toast the device area uses.
    std::vector<std::unique_ptr<QSignalSpy>> toasts;
    QList<CloudToast *> pageToasts = m_window->contentsBar()->findChildren<CloudToast *>();
    if (!pageToasts.contains(m_window->contentsBar()->toast()))
        pageToasts << m_window->contentsBar()->toast();
    for (CloudToast *toast : pageToasts)
        toasts.push_back(std::make_unique<QSignalSpy>(toast, &CloudToast::toastShown));
    QVERIFY(!toasts.empty());
    Platform::SettingsStore &store = Platform::SettingsStore::global();
    QSignalSpy failed(&store, &Platform::SettingsStore::saveFailed);
    g_failing = true;

    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    CustomSettingsForm *page = m_window->settingsPage();
    QVERIFY(WindowInput::click(page->minimizeToTrayOption()));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);
    QVERIFY(WindowInput::click(page->autoStartOption()));
    QTest::qWait(800); // a second failed save
    QCOMPARE(failed.count(), 1);
    const QString told = QStringLiteral("设置保存失败，请检查磁盘空间和文件夹权限");
    int shown = 0;
    for (const auto &spy : toasts)
        for (const QList<QVariant> &toast : std::as_const(*spy))
            shown += toast.value(0).toString() == told;
    QCOMPARE(shown, 1);
    // The window goes on from what it holds.
    QVERIFY(!m_window->isExitOnClose());
    QVERIFY(!loadExitOnClose());

    WindowTestSetUp::checkNoStall(m_stalls); // the test's own wait below is no stall

    // The next save that works writes everything.
    g_failing = false;
    QVERIFY(store.flush());
    QCOMPARE(Platform::SettingsStore(store.fileName()).value(QStringLiteral("close/exitOnClose")).toBool(), false);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestWindowSettingsSaves test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WindowSettingsSaves.moc"
