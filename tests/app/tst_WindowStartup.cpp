// The window's first frame holds only the title bar and the boot screen:
// the other pages are built right after it, at the first idle turn of a
// window that is not shown, or at once when something needs them.
#include "app/devicepage/EquipmentContentsBar.h"
#include "app/devicepage/EquipmentSettingsBar.h"
#include "app/preferences/AppLanguageManager.h"
#include "account/profile/CustomUserProfilePage.h"
#include "app/screens/CustomBootScreen.h"
#include "app/screens/CustomDeviceConnection.h"
#include "app/settings/CustomSettingsForm.h"
#include "app/sidebar/DeviceInfoItem.h"
#include "app/sidebar/DeviceInfoWidget.h"
#include "ui/widgets/BatteryIndicator.h"
#include "app/titlebar/CustomTitleBar.h"
#include "app/window/BackgroundPicture.h"
#include "app/window/HeadphonesDevice.h"
#include "pages/microphone/MicrophoneConfigurationContent.h"
#include "pages/more/MoreSettingsContent.h"
#include "pages/surround/VirtualSurroundContent.h"
#include "pages/controls/WindowSwitchButton.h"
#include "ui/widgets/ModeToggleButton.h"
#include "protocol/HidProtocolService.h"
#include "simwindow/SimulatedKavro.h"
#include "WindowTestSetUp.h"

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Looks, without building anything, whether the device page has its bars.
bool devicePageBuilt(const HeadphonesDevice &window)
{
    QWidget *page = window.pageStack()->widget(HeadphonesDevice::DevicePage);
    return page && page->findChild<EquipmentContentsBar *>() && page->findChild<EquipmentSettingsBar *>();
}

// How many of the four later pages are in their places in the stack.
int laterPagesBuilt(const HeadphonesDevice &window)
{
    const QStackedWidget *stack = window.pageStack();
    return int(stack->widget(HeadphonesDevice::ConnectionPage)->findChild<CustomDeviceConnection *>() != nullptr)
           + int(stack->widget(HeadphonesDevice::SettingsPage)->findChild<CustomSettingsForm *>() != nullptr)
           + int(devicePageBuilt(window))
           + int(stack->widget(HeadphonesDevice::ProfilePage)->findChild<CustomUserProfilePage *>() != nullptr);
}

// Notes what the window holds when its first paint event arrives.
class FirstPaintWatch : public QObject
{
public:
    explicit FirstPaintWatch(HeadphonesDevice *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    bool painted = false;
    int builtAtFirstPaint = -1;
    int pageAtFirstPaint = -1;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!painted && event->type() == QEvent::Paint && widget && widget->window() == m_window) {
            painted = true;
            builtAtFirstPaint = laterPagesBuilt(*m_window);
            pageAtFirstPaint = m_window->pageStack()->currentIndex();
        }
        return false;
    }

private:
    HeadphonesDevice *m_window;
};

} // namespace

class TestWindowStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstFrameBeforeTheOtherPages();
    void hiddenWindowBuildsAtFirstIdleTurn();
    void accessorBuildsAtOnce();
    void deviceBeforeAnyFrameReachesThePage();
    void headsetNewsReachesThePagesBuiltLater_data();
    void headsetNewsReachesThePagesBuiltLater();
    void pageOpenedBeforeTheBuildIsShown();
    void pagesBuiltLateShowTheWindowsState();
    void backgroundDecodedAsideIsTheFile_data();
    void backgroundDecodedAsideIsTheFile();

private:
    QTemporaryDir m_home;
    std::unique_ptr<SimulatedKavro> m_sim;
    std::unique_ptr<HeadphonesDevice> m_window;
};

void TestWindowStartup::initTestCase()
{
    QVERIFY(m_home.isValid());
    WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
}

void TestWindowStartup::init()
{
    m_sim = WindowTestSetUp::freshSimulation();
}

void TestWindowStartup::cleanup()
{
    m_window.reset();
    m_sim.reset();
}

void TestWindowStartup::firstFrameBeforeTheOtherPages()
{
    m_window = std::make_unique<HeadphonesDevice>(m_sim->setup());
    FirstPaintWatch watch(m_window.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(watch.painted);
    QCOMPARE(watch.pageAtFirstPaint, int(HeadphonesDevice::BootPage));
    QCOMPARE(watch.builtAtFirstPaint, 0);
    QCOMPARE(m_window->pageStack()->count(), 5);
    // Nobody asks for them: they follow the frame by themselves, wired, a
    // step a turn, so the window answers while they are built.
    GuiStallDetector stalls;
    stalls.start();
    QTRY_COMPARE(laterPagesBuilt(*m_window), 4);
    QVERIFY2(stalls.longestGapMs() < GuiStallDetector::bound(), qPrintable(QString::number(stalls.longestGapMs())));
    m_sim->plugReceiver();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::ConnectionPage), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->connectionScreen()->headsetName(), QStringLiteral("KAVRO Pro"), 5000);
    QVERIFY(m_window->connectionScreen()->isVisible());
    QVERIFY(WindowTestSetUp::clickHeadsetPicture(*m_window));
    QCOMPARE(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::DevicePage));
    QVERIFY(m_window->contentsBar()->isVisible());
    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    QVERIFY(m_window->settingsPage()->isVisible());
    m_window->on_returnClicked();
    QCOMPARE(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::DevicePage));
    emit m_window->settingsBar()->moreSettingsClicked();
    QCOMPARE(m_window->contentsBar()->pageStack()->currentIndex(), int(EquipmentContentsBar::MorePage));
    QCOMPARE(m_window->contentsBar()->moreSettingsPage()->deviceName(), QStringLiteral("KAVRO Pro"));
}

// Started to the tray the window is never shown: its pages must still come.
void TestWindowStartup::hiddenWindowBuildsAtFirstIdleTurn()
{
    m_window = std::make_unique<HeadphonesDevice>(m_sim->setup());
    QCOMPARE(laterPagesBuilt(*m_window), 0);
    QTRY_COMPARE(laterPagesBuilt(*m_window), 4);
    QVERIFY(!m_window->isVisible());
}

void TestWindowStartup::accessorBuildsAtOnce()
{
    m_window = std::make_unique<HeadphonesDevice>(m_sim->setup());
    EquipmentContentsBar *contents = m_window->contentsBar();
    QVERIFY(contents);
    QVERIFY(m_window->settingsBar());
    QCOMPARE(laterPagesBuilt(*m_window), 4);
    // Built once: the idle turn leaves the same bars.
    QTest::qWait(20);
    QCOMPARE(m_window->pageStack()->widget(HeadphonesDevice::DevicePage)->findChildren<EquipmentContentsBar *>().size(),
             1);
    QCOMPARE(m_window->contentsBar(), contents);
}

// A window that is up but has no frame yet waits with its device page; a
// headset arriving meanwhile must still reach it: what the window learnt
// before the bars existed is in them.
void TestWindowStartup::deviceBeforeAnyFrameReachesThePage()
{
    m_window = std::make_unique<HeadphonesDevice>(m_sim->setup());
    FirstPaintWatch watch(m_window.get());
    // Up but never painted, as while a slow display has not drawn it yet.
    m_window->setUpdatesEnabled(false);
    m_window->show();
    m_sim->plugReceiver();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::ConnectionPage), 10000);
    // Looked at from outside only: the accessors would build the pages.
    auto *screen = m_window->pageStack()->widget(HeadphonesDevice::ConnectionPage)->findChild<CustomDeviceConnection *>();
    QVERIFY(screen);
    QVERIFY(screen->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(screen->headsetName(), QStringLiteral("KAVRO Pro"), 5000);
    QWidget *page = m_window->pageStack()->widget(HeadphonesDevice::DevicePage);
    QTRY_VERIFY(devicePageBuilt(*m_window));
    QTRY_COMPARE(page->findChild<EquipmentSettingsBar *>()->deviceCard()->deviceInfo()->battery()->level(), 80);
    QCOMPARE(page->findChild<EquipmentContentsBar *>()->moreSettingsPage()->deviceName(), QStringLiteral("KAVRO Pro"));
    QVERIFY(!watch.painted);
}

// News from the headset before any page exists does not build them all at
// once on the GUI thread: the window keeps it, and the pages built a step a
// turn afterwards show it.
void TestWindowStartup::headsetNewsReachesThePagesBuiltLater_data()
{
    QTest::addColumn<QString>("news");
    QTest::newRow("name") << "name";
    QTest::newRow("battery") << "battery";
    QTest::newRow("surround") << "surround";
}

void TestWindowStartup::headsetNewsReachesThePagesBuiltLater()
{
    QFETCH(QString, news);
    m_window = std::make_unique<HeadphonesDevice>(m_sim->setup());
    QCOMPARE(laterPagesBuilt(*m_window), 0);
    HidProtocolService *service = m_window->hidService();
    HeadsetProtocol::SurroundSoundConfig surround;
    surround.enabled = 0;
    surround.roomSize = 0;
    if (news == "name")
        emit service->headsetNameChanged(QStringLiteral("KAVRO Pro"));
    else if (news == "battery")
        emit service->headsetBatteryChanged(37);
    else
        emit service->surroundSoundConfigChanged(surround);
    QCOMPARE(laterPagesBuilt(*m_window), 0);
    QTRY_VERIFY(m_window->deferredPagesReady());
    EquipmentContentsBar *contents = m_window->contentsBar();
    if (news == "name") {
        QCOMPARE(contents->moreSettingsPage()->deviceName(), QStringLiteral("KAVRO Pro"));
        QCOMPARE(contents->microphonePage()->deviceNameLabel()->text(), QStringLiteral("KAVRO Pro"));
    } else if (news == "battery") {
        QCOMPARE(m_window->settingsBar()->deviceCard()->deviceInfo()->battery()->level(), 37);
    } else {
        VirtualSurroundContent *page = contents->surroundPage();
        QVERIFY(!page->masterSwitch()->isChecked());
        QVERIFY(page->roomButtons().value(0)->isChecked());
        QVERIFY(!page->roomButtons().value(2)->isChecked());
    }
}

// Switching to a page before any was built builds them while that page's
// place is already on screen: the page must show in it.
void TestWindowStartup::pageOpenedBeforeTheBuildIsShown()
{
    m_window = std::make_unique<HeadphonesDevice>(m_sim->setup());
    m_window->setUpdatesEnabled(false);
    m_window->show();
    QTRY_VERIFY(m_window->bootScreen()->isVisible());
    QCOMPARE(laterPagesBuilt(*m_window), 0);
    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    QCOMPARE(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::SettingsPage));
    QCOMPARE(laterPagesBuilt(*m_window), 4);
    QVERIFY(m_window->settingsPage()->isVisible());
    QVERIFY(!m_window->connectionScreen()->isVisible());
}

// Built after the window has settled, the pages show its state, not their
// own defaults: no headset picture without a headset, no shared background
// on a screen that is not current.
void TestWindowStartup::pagesBuiltLateShowTheWindowsState()
{
    m_window = std::make_unique<HeadphonesDevice>(m_sim->setup());
    QTRY_COMPARE(laterPagesBuilt(*m_window), 4);
    CustomDeviceConnection *screen = m_window->connectionScreen();
    QVERIFY(screen->devicePicturePath().isEmpty());
    QVERIFY(!screen->isBackgroundEnabled());
    QVERIFY(!m_window->settingsPage()->updateBadge()->isVisibleTo(m_window->settingsPage()));
}

void TestWindowStartup::backgroundDecodedAsideIsTheFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("window background") << QStringLiteral(":/images/background.png");
    QTest::newRow("with transparency") << QStringLiteral(":/images/tessal-red.png");
    QTest::newRow("missing") << QStringLiteral(":/images/no-such-picture.png");
}

// Decoded on a worker and converted there: the same pixels as loading the
// file on the GUI thread, and nothing for a file that is not there.
void TestWindowStartup::backgroundDecodedAsideIsTheFile()
{
    QFETCH(QString, path);
    BackgroundPicture picture(path);
    const QPixmap aside = picture.pixmap();
    const QPixmap direct(path);
    QCOMPARE(aside.isNull(), direct.isNull());
    if (direct.isNull())
        return;
    const QImage want = direct.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(aside.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), want);
    QCOMPARE(picture.pixmap().cacheKey(), aside.cacheKey());
}

QTEST_MAIN(TestWindowStartup)
#include "tst_WindowStartup.moc"
