// The window's tray icon as a tray host sees it: the whole window on a
// private X display and session bus, with the stand-in tray reading the
// icon, its tool tip and its menu over the bus and clicking them.
#include "app/preferences/AppLanguageManager.h"
#include "app/preferences/StartupPreferences.h"
#include "app/settings/CustomSettingsForm.h"
#include "app/settings/SettingsLanguageComboBox.h"
#include "app/settings/SettingsSquareRadio.h"
#include "app/window/HeadphonesDevice.h"
#include "platform/MonotonicClock.h"
#include "PrivateDesktopMain.h"
#include "simtray/StandinTray.h"
#include "simwindow/SimulatedKavro.h"
#include "WindowTestSetUp.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QIcon>
#include <QImage>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using SimTray::TrayItemView;

class TestTrayIcon : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    // Must run first: Qt asks once per process whether there is a tray.
    void trayStartedAfterTheWindowGetsIconAndTexts();
    void closeHidesToTrayAndTextsFollowLanguage();
    void startMinimizedThenMenuShowsAndExits();
    void trayRestartGetsTheIconBack();

private:
    void makeWindow(bool show = true);
    // Waits for one item at the host, read with the menu `labels`.
    bool waitForItem(const QStringList &labels, TrayItemView *item = nullptr);
    static void compareIcon(const TrayItemView &item);

    QTemporaryDir m_home;
    SimTray::StandinTray m_tray;
    std::unique_ptr<SimulatedKavro> m_sim;
    std::unique_ptr<HeadphonesDevice> m_window;
    Platform::ManualClock m_clock;
    GuiStallDetector m_stalls;
    bool m_trayAsked = false;
};

namespace {
const QStringList kChineseLabels{QStringLiteral("显示主窗口"), QStringLiteral("退出")};
const QStringList kEnglishLabels{QStringLiteral("Show the main window"), QStringLiteral("Exit")};
} // namespace

void TestTrayIcon::initTestCase()
{
    QVERIFY(m_home.isValid());
    WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestTrayIcon::init()
{
    m_sim = WindowTestSetUp::freshSimulation();
}

void TestTrayIcon::cleanup()
{
    WindowTestSetUp::checkNoStall(m_stalls);
    m_window.reset();
    m_sim.reset();
    // A window that is gone leaves no icon behind at the host.
    QTRY_VERIFY(m_tray.items().isEmpty());
}

void TestTrayIcon::makeWindow(bool show)
{
    m_window = WindowTestSetUp::makeWindow(*m_sim, &m_clock);
    if (!show)
        return;
    QVERIFY(WindowTestSetUp::showAndWatch(*m_window, m_stalls));
}

bool TestTrayIcon::waitForItem(const QStringList &labels, TrayItemView *item)
{
    QDeadlineTimer deadline(10000);
    QList<TrayItemView> items;
    while ((items = m_tray.items()).size() != 1 || items.first().menuLabels() != labels) {
        if (deadline.hasExpired()) {
            qWarning() << "items at the host:" << items.size()
                       << (items.isEmpty() ? QStringList() : items.first().menuLabels());
            return false;
        }
        QTest::qWait(10);
    }
    if (item)
        *item = items.first();
    return true;
}

// The host's own decoding of the pixmaps on the bus against the picture
// the icon falls back to when the program has set no window icon.
void TestTrayIcon::compareIcon(const TrayItemView &item)
{
    const TrayItemView::Pixmap wire = item.largestPixmap();
    QVERIFY2(wire.width >= 16 && wire.height >= 16, "no icon pixmap at the host");
    const QImage expected = QIcon(QStringLiteral(":/images/kavro.ico"))
                                .pixmap(QSize(wire.width, wire.height))
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(expected.size(), QSize(wire.width, wire.height));
    int opaque = 0;
    for (int y = 0; y < wire.height; ++y)
        for (int x = 0; x < wire.width; ++x) {
            const std::uint32_t want = expected.pixel(x, y);
            QVERIFY2(wire.pixel(x, y) == want, qPrintable(QStringLiteral("(%1,%2): host %3, icon %4")
                                                              .arg(x).arg(y)
                                                              .arg(wire.pixel(x, y), 8, 16, QLatin1Char('0'))
                                                              .arg(want, 8, 16, QLatin1Char('0'))));
            opaque += qAlpha(want) == 255 ? 1 : 0;
        }
    QVERIFY(opaque > wire.width * wire.height / 4);
}

// The tray comes up while the window is already open (the panel started
// late): the first trip to the tray still shows the icon, in the language
// chosen before it, with the menu made for it.
void TestTrayIcon::trayStartedAfterTheWindowGetsIconAndTexts()
{
    if (m_trayAsked)
        QSKIP("Qt remembers the first answer about the tray: run this test first");
    makeWindow();
    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    CustomSettingsForm *page = m_window->settingsPage();
    QVERIFY(WindowInput::click(page->minimizeToTrayOption()));
    page->languageComboBox()->setCurrentIndex(1);
    QTRY_COMPARE(loadSavedLocale(), QStringLiteral("en_US"));

    QVERIFY(m_tray.start());
    m_trayAsked = true;
    QVERIFY(WindowTestSetUp::clickClose(*m_window)); // the title bar's close, with its fade
    QTRY_VERIFY(!m_window->isVisible());
    TrayItemView item;
    QVERIFY(waitForItem(kEnglishLabels, &item));
    QCOMPARE(item.toolTipTitle, QStringLiteral("KAVRO"));
    QCOMPARE(item.status, QStringLiteral("Active"));
    compareIcon(item);
}

// With exit-on-close off a close hides the window and the icon appears;
// a click on it brings the window back; the language switch reaches the
// texts the host shows.
void TestTrayIcon::closeHidesToTrayAndTextsFollowLanguage()
{
    QVERIFY(m_tray.start());
    m_trayAsked = true;
    saveExitOnClose(false);
    makeWindow();
    QTest::qWait(50);
    QVERIFY(m_tray.items().isEmpty()); // no icon before the first trip to the tray

    QVERIFY(!m_window->close());
    QVERIFY(!m_window->isVisible());
    TrayItemView item;
    QVERIFY(waitForItem(kChineseLabels, &item));
    QCOMPARE(item.toolTipTitle, QStringLiteral("KAVRO"));
    compareIcon(item);

    m_tray.activate(item);
    QTRY_VERIFY(m_window->isVisible());
    QCOMPARE(m_window->windowOpacity(), 1.0);
    QVERIFY(!m_window->isMinimized());

    const int readsBefore = item.reads;
    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    m_window->settingsPage()->languageComboBox()->setCurrentIndex(1);
    QVERIFY(waitForItem(kEnglishLabels, &item));
    QVERIFY(item.reads > readsBefore);
    QCOMPARE(item.toolTipTitle, QStringLiteral("KAVRO"));
    m_window->settingsPage()->languageComboBox()->setCurrentIndex(0);
    QVERIFY(waitForItem(kChineseLabels, &item));

    // Back to the tray: still the one icon.
    QVERIFY(!m_window->close());
    QTest::qWait(100);
    QCOMPARE(m_tray.items().size(), 1);
}

// "--startup-minimized" where a tray exists: the icon and no window; the
// menu's first entry shows the window, its exit ends the program and takes
// the icon off the panel.
void TestTrayIcon::startMinimizedThenMenuShowsAndExits()
{
    QVERIFY(m_tray.start());
    m_trayAsked = true;
    saveExitOnClose(false);
    makeWindow(false);
    m_window->showStartupMinimized();
    TrayItemView item;
    QVERIFY(waitForItem(kChineseLabels, &item));
    QVERIFY(!m_window->isVisible());

    m_tray.clickMenuEntry(item, QStringLiteral("显示主窗口"));
    QTRY_VERIFY(m_window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    m_tray.clickMenuEntry(item, QStringLiteral("退出"));
    QTRY_VERIFY(m_window->isShuttingDown());
    QTRY_VERIFY(m_tray.items().isEmpty());
}

// A panel that restarts finds the icon registered again, with its texts.
void TestTrayIcon::trayRestartGetsTheIconBack()
{
    QVERIFY(m_tray.start());
    m_trayAsked = true;
    saveExitOnClose(false);
    makeWindow();
    QVERIFY(!m_window->close());
    QVERIFY(waitForItem(kChineseLabels));

    m_tray.stop();
    QVERIFY(m_tray.items().isEmpty());
    QVERIFY(m_tray.start());
    TrayItemView item;
    QVERIFY(waitForItem(kChineseLabels, &item));
    QCOMPARE(item.toolTipTitle, QStringLiteral("KAVRO"));
    compareIcon(item);
}

KAVRO_PRIVATE_DESKTOP_MAIN(TestTrayIcon)

#include "tst_TrayIcon.moc"
