// The whole window over the simulated headset and the stand-in service.
// The simulated receiver comes before any Qt header (it has a member named emit).
#include "ota/OtaRig.h"

#include "account/dialogs/EditNicknameDialog.h"
#include "account/login/CustomLoginWindow.h"
#include "api/LoginController.h"
#include "api/UserInfo.h"
#include "ui/updates/UpdateAvailableDialog.h"
#include "update/InstallReceiptReader.h"
#include "update/RemoteUpdater.h"
#include "update/UpdateInfo.h"
#include "UpdateTestKeys.h"
#include "update/UpdateManifestFixture.h"
#include <QFileInfo>
#include <QJsonObject>
#include "cloud/page/EQCloudSharingContent.h"
#include "eq/ui/custom/EQCustomContent.h"
#include "eq/ui/share/EQCloudShareController.h"
#include "eq/ui/share/CloudSharePopupDialog.h"
#include "eq/ui/share/CloudShareCategoryComboBox.h"
#include "ui/scaling/UiScale.h"
#include "app/devicepage/EquipmentContentsBar.h"
#include "app/devicepage/EquipmentSettingsBar.h"
#include "ui/widgets/ModeToggleButton.h"
#include "pages/controls/WindowSwitchButton.h"
#include "pages/guide/InstructionGuideDialog.h"
#include "pages/lighting/LightingConfigurationContent.h"
#include "pages/microphone/MicrophoneConfigurationContent.h"
#include "pages/more/MoreSettingsActionButton.h"
#include "pages/more/MoreSettingsContent.h"
#include "app/sidebar/LightingSettingsMenuItem.h"
#include "app/sidebar/MicrophoneSettingsMenuItem.h"
#include "protocol/ProtocolTypes.h"
#include "standin/CloudSeed.h"
#include "standin/GuideSite.h"
#include <QAbstractButton>
#include <QUrlQuery>
#include "pages/surround/VirtualSurroundContent.h"
#include "app/sidebar/MoreSettingsMenuItem.h"
#include <QJsonObject>
#include "app/preferences/AppLanguageManager.h"
#include "app/preferences/StartupPreferences.h"
#include "ui/scaling/UiScaleHost.h"
#include "app/screens/CustomBootScreen.h"
#include "app/screens/CustomDeviceConnection.h"
#include "app/settings/CustomSettingsForm.h"
#include "app/settings/SettingsLanguageComboBox.h"
#include "app/settings/SettingsSquareRadio.h"
#include "app/sidebar/DeviceInfoItem.h"
#include <QLabel>
#include <QButtonGroup>
#include "app/sidebar/AudioSettingsMenuItem.h"
#include "app/sidebar/EQSubMenuItem.h"
#include "app/sidebar/DeviceInfoWidget.h"
#include "ui/widgets/BatteryIndicator.h"
#include "eq/ui/official/EQOfficialPresetContent.h"
#include "eq/ui/official/EqPresetCard.h"
#include "eq/ui/official/EqPresetCardPanel.h"
#include <QJsonArray>
#include "app/titlebar/CustomTitleBar.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "ui/text/ServiceText.h"
#include "ui/widgets/CloudToast.h"
#include "app/window/HeadphonesDevice.h"
#include "platform/AutoStartEntry.h"
#include "platform/MonotonicClock.h"
#include "protocol/HidProtocolService.h"
#include "simwindow/SimulatedKavro.h"

#include "ui/PixelCheck.h"
#include "ota/DialogDriver.h"
#include "app/UpdateOfferAccepter.h"
#include "app/WindowInput.h"
#include "app/WindowTestSetUp.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

Q_DECLARE_METATYPE(Standin::Fault)

namespace {

int basicInfoQueries(SimHeadset::SimulatedHeadset &headset)
{
    int n = 0;
    for (const auto &m : headset.received())
        n += m.cmd == 0x10 ? 1 : 0;
    return n;
}

void saveGrab(QWidget *w, const QString &name)
{
    GuiStallDetector::Pause pause;
    QDir().mkpath(QStringLiteral(KAVRO_GALLERY_DIR));
    QVERIFY(w->grab().toImage().save(QStringLiteral(KAVRO_GALLERY_DIR "/window_%1.png").arg(name)));
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startsOnBootScreen();
    void receiverToDevicePageAndBack();
    void unlinkedReceiverShowsConnectionScreen();
    void deviceInfoThrottle();
    void settingsReturnFollowsDevice();
    void languageSwitchRetranslates();
    void languageSwitchReloadsShareCategories();
    void autostartAndCloseBehaviour();
    void scalingAndFrame();
    void frameFollowsRealPointer();
    void closeButtonQuitsByDefault();
    void titleBarMoveStartsOnlyOnceThePointerMoves();
    void edgeResizeRules_data();
    void edgeResizeRules();
    void surroundReachesHeadsetAndFailureRestores();
    void lostSurroundAnswerFallsBackToHeadset_data();
    void lostSurroundAnswerFallsBackToHeadset();
    void lateRenameAnswerIsAskedForAgain();
    void theSidebarCardFollowsARename_data();
    void theSidebarCardFollowsARename();
    void moreSettingsRenameAndFactoryReset();
    void grabsOfEveryPage();
    void promptToneReachesHeadset();
    void signInNicknameEditAndLogout();
    void customEditsWithin200msGiveOneSend();
    void newestSelectionWaitsAndFailureRestoresTheConfirmedOne();
    void unknownPresetReverts();
    void popupScalesWithWindow();
    void selfUpdateOfferAndDecline();
    void updateCheckRefusedInTheServicesOwnWords();
    void lastInstallReceiptShownOnce();
    void selfUpdateHandsOffToRunner();
    void selfUpdateHandOffInChild();
    void accountKind_data();
    void accountKind();
    void firmwareOfferMarksUpdate_data();
    void firmwareOfferMarksUpdate();
    void firmwareInfoFailureToast_data();
    void firmwareInfoFailureToast();
    void manualFirmwareUpdateReachesReceiver();
    void exitWaitsForFirmwareUpdate();
    void trayMenuFollowsLanguageAndActs();
    void usageGuideOpensFromMoreSettings();
    void microphoneEqualizerStaysBehindAndFollows();
    void lightingPageSendsNothing();
    void officialPresetReachesHeadset();
    void languageSwitchRetranslatesDevicePage();

private:
    void makeWindow();
    // The window with headset answers timed out after `timeoutMs`.
    void makeWindowWithResponseTimeout(int timeoutMs);
    bool waitForPage(int index, int timeoutMs = 10000);
    int eqSends() const;
    void openCustomEqualizer();
    void signIn(const QString &iconUrl = QString());
    void makeWindowWithSignedUpdate(const QString &keysDir, const QByteArray &installer);
    MoreSettingsContent *offerHeadsetFirmware(const std::vector<std::uint8_t> &image);
    void openDevicePage();
    void clickSidebarItem(QWidget *item);
    WindowInput::Target blankTitleBarPoint() const;

    QTemporaryDir m_home;
    std::unique_ptr<SimulatedKavro> m_sim;
    std::unique_ptr<HeadphonesDevice> m_window;
    Platform::ManualClock m_clock;
    GuiStallDetector m_stalls;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Run as the program of the self-update test: keep that test's folders,
    // where the runner leaves its receipt after this process has ended.
    if (qEnvironmentVariableIsEmpty("KAVRO_TEST_HANDOFF_ROOT"))
        WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.10"));
}

void TestMainWindow::init()
{
    m_sim = WindowTestSetUp::freshSimulation();
}

void TestMainWindow::cleanup()
{
    WindowTestSetUp::checkNoStall(m_stalls);
    m_window.reset();
    m_sim.reset();
}

void TestMainWindow::makeWindow()
{
    m_window = WindowTestSetUp::makeWindow(*m_sim, &m_clock);
    QVERIFY(WindowTestSetUp::showAndWatch(*m_window, m_stalls));
}

void TestMainWindow::makeWindowWithResponseTimeout(int timeoutMs)
{
    HeadphonesDeviceSetup setup = m_sim->setup();
    setup.clock = &m_clock;
    setup.hid.protocol.responseTimeoutMs = timeoutMs;
    setup.hid.protocol.cleanupIntervalMs = 50;
    m_window = std::make_unique<HeadphonesDevice>(setup);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

bool TestMainWindow::waitForPage(int index, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_window->pageStack()->currentIndex() == index)
            return true;
        QTest::qWait(10);
    }
    return false;
}

void TestMainWindow::startsOnBootScreen()
{
    makeWindow();
    QCOMPARE(m_window->size(), QSize(1280, 720));
    QCOMPARE(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::BootPage));
    QVERIFY(m_window->titleBar()->isBackgroundEnabled());
    QVERIFY(m_window->bootScreen()->isBackgroundEnabled());
    QTest::qWait(50);
    const QImage image = m_window->grab().toImage();
    saveGrab(m_window.get(), QStringLiteral("boot"));
    QCOMPARE(image.size(), QSize(1280, 720));
    // One picture behind title bar and boot screen: the seam at y=64 has
    // no jump beyond the background line's own row.
    const QColor above = image.pixelColor(640, 60);
    const QColor below = image.pixelColor(640, 68);
    QVERIFY2(near(above, below, 40), qPrintable(above.name() + QLatin1Char(' ') + below.name()));
}

void TestMainWindow::receiverToDevicePageAndBack()
{
    makeWindow();
    m_sim->plugReceiver();
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage));
    CustomDeviceConnection *screen = m_window->connectionScreen();
    QTRY_COMPARE_WITH_TIMEOUT(screen->headsetName(), QStringLiteral("KAVRO Pro"), 5000);
    QVERIFY(screen->isConnected());
    QTRY_VERIFY(!screen->isWaitingForName());
    QTRY_COMPARE(screen->deviceInfo()->battery()->level(), 80);
    QVERIFY(!m_window->titleBar()->isReturnMode());
    saveGrab(m_window.get(), QStringLiteral("connection_linked"));

    QVERIFY(WindowTestSetUp::clickHeadsetPicture(*m_window));
    QCOMPARE(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::DevicePage));
    QVERIFY(m_window->settingsBar()->isVisible());
    QCOMPARE(m_window->settingsBar()->deviceCard()->deviceName(), QStringLiteral("KAVRO Pro"));
    QCOMPARE(m_window->settingsBar()->deviceCard()->deviceInfo()->battery()->level(), 80);
    QVERIFY(!m_window->titleBar()->isBackgroundEnabled());
    saveGrab(m_window.get(), QStringLiteral("device_page"));

    // Link down on the device page: back to the connection screen.
    m_sim->headset().setLinked(false);
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage));
    QVERIFY(!screen->isConnected());

    m_sim->unplug();
    QVERIFY(waitForPage(HeadphonesDevice::BootPage));
    QVERIFY(m_window->bootScreen()->isBackgroundEnabled());
}

// A receiver whose headset is off is usable: the connection screen shows
// without a name or battery.
void TestMainWindow::unlinkedReceiverShowsConnectionScreen()
{
    m_sim->headset().setLinked(false, false);
    makeWindow();
    m_sim->plugReceiver();
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage));
    QVERIFY(!m_window->connectionScreen()->isConnected());
    saveGrab(m_window.get(), QStringLiteral("connection_unlinked"));
    QVERIFY(WindowTestSetUp::clickHeadsetPicture(*m_window));
    QCOMPARE(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::ConnectionPage));
}

void TestMainWindow::deviceInfoThrottle()
{
    makeWindow();
    m_sim->plugReceiver();
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage));
    QTest::qWait(200);
    const int before = basicInfoQueries(m_sim->headset());
    QVERIFY(WindowTestSetUp::clickHeadsetPicture(*m_window));
    QTRY_VERIFY(basicInfoQueries(m_sim->headset()) > before);
    QTest::qWait(200);
    const int afterFirst = basicInfoQueries(m_sim->headset());
    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    m_window->on_returnClicked();
    QCOMPARE(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::DevicePage));
    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    m_window->on_returnClicked();
    // The connection screen is behind the device page now: its signal
    // stands for the next opening of the device page.
    emit m_window->connectionScreen()->backgroundClicked(); // within the window: no query
    QTest::qWait(200);
    QCOMPARE(basicInfoQueries(m_sim->headset()), afterFirst);
    m_clock.advanceMs(HeadphonesDevice::kDeviceInfoThrottleMs);
    emit m_window->connectionScreen()->backgroundClicked();
    QTRY_VERIFY(basicInfoQueries(m_sim->headset()) > afterFirst);
}

void TestMainWindow::settingsReturnFollowsDevice()
{
    makeWindow();
    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    QCOMPARE(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::SettingsPage));
    QVERIFY(m_window->titleBar()->isReturnMode());
    QVERIFY(!m_window->titleBar()->isBackgroundEnabled());
    // Device events never leave the settings page.
    m_sim->plugReceiver();
    QTest::qWait(500);
    QCOMPARE(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::SettingsPage));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->connectionScreen()->isConnected(), 5000);
    m_window->on_returnClicked();
    QCOMPARE(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::ConnectionPage));
    QVERIFY(!m_window->titleBar()->isReturnMode());
    QVERIFY(m_window->titleBar()->isBackgroundEnabled());
}

void TestMainWindow::languageSwitchRetranslates()
{
    makeWindow();
    QCOMPARE(m_window->titleBar()->loginText(), QStringLiteral("点击登录"));
    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    saveGrab(m_window.get(), QStringLiteral("settings_zh_CN"));
    m_window->settingsPage()->languageComboBox()->setCurrentIndex(1);
    QTRY_COMPARE(loadSavedLocale(), QStringLiteral("en_US"));
    QTRY_COMPARE(m_window->titleBar()->loginText(), QStringLiteral("Log In"));
    QCOMPARE(m_window->titleBar()->titleLabel()->text(), QStringLiteral("Settings"));
    QCOMPARE(m_window->settingsPage()->autoStartOption()->text(), QStringLiteral("Launch on Startup"));
    saveGrab(m_window.get(), QStringLiteral("settings_en_US"));
    m_window->settingsPage()->languageComboBox()->setCurrentIndex(0);
    QTRY_COMPARE(m_window->titleBar()->loginText(), QStringLiteral("点击登录"));
    QCOMPARE(m_window->titleBar()->titleLabel()->text(), QStringLiteral("设置"));
}

// The share dialog's game categories are asked for again, in the new
// language, when the language changes while it is open.
void TestMainWindow::languageSwitchReloadsShareCategories()
{
    openCustomEqualizer();
    signIn();
    EQCustomContent *custom = m_window->contentsBar()->headsetEqualizer();
    custom->selectSlot(0, false);
    EQCloudShareController *share = custom->shareController();
    const QString route = QStringLiteral("home/cloud/gameType");
    bool ran = false;
    auto whileOpen = [&] {
        QVERIFY(WindowInput::click(share->gameButton(), QPoint(8, share->gameButton()->height() / 2)));
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->service().requestCount(route) >= 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(share->categoryBox()->isEnabled(), 5000);
        const int before = m_sim->service().requestCount(route);
        m_window->onApplicationLanguageChosen(QStringLiteral("en_US"));
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->service().requestCount(route), before + 1, 5000);
        QCOMPARE(m_sim->service().lastRequest(route).header("lang"), QByteArray("en"));
        ran = true;
    };
    QTimer::singleShot(0, this, [&] {
        if (QTest::qWaitFor([&] { return share->dialog()->isVisible(); }, 5000))
            whileOpen();
        share->dialog()->reject();
    });
    share->openShareDialog(); // returns when the dialog has closed
    QVERIFY(ran);
    m_window->onApplicationLanguageChosen(QStringLiteral("zh_CN"));
    QTRY_COMPARE(loadSavedLocale(), QStringLiteral("zh_CN"));
}

void TestMainWindow::autostartAndCloseBehaviour()
{
    syncAutoRunAtStartup();
    const QString entry = Platform::AutoStartEntry::filePath(kAutoRunEntryName);
    QTRY_VERIFY(QFile::exists(entry));
    makeWindow();
    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    CustomSettingsForm *page = m_window->settingsPage();
    QVERIFY(WindowInput::click(page->autoStartOption()));
    QTRY_VERIFY(!QFile::exists(entry));
    QVERIFY(WindowInput::click(page->autoStartOption()));
    QTRY_VERIFY(QFile::exists(entry));

    QVERIFY(WindowInput::click(page->minimizeToTrayOption()));
    QVERIFY(!m_window->isExitOnClose());
    QVERIFY(!loadExitOnClose());
    QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
    m_window->close(); // a close from the system keeps the program
    QVERIFY(!m_window->isShuttingDown());
    QVERIFY(!m_window->isVisible() || m_window->isMinimized());
    m_window->raiseMainWindowFromTray();
    QVERIFY(m_window->isVisible());
    QVERIFY(WindowTestSetUp::clickClose(*m_window)); // the close button fades, then hides
    QVERIFY(WindowTestSetUp::clickClose(*m_window)); // one fade only
    QTRY_VERIFY(!m_window->isVisible() || m_window->isMinimized());
    QCOMPARE(m_window->windowOpacity(), 1.0);
    QVERIFY(!m_window->isShuttingDown());
    QCOMPARE(quit.count(), 0);
}

void TestMainWindow::scalingAndFrame()
{
    makeWindow();
    m_window->setMaximumSize(4000, 4000);
    m_window->resize(1920, 1080);
    QTRY_COMPARE(m_window->scaleHost()->scaleFactor(), 1.5);
    const QRect title = m_window->titleBar()->geometry();
    QCOMPARE(title.height(), 64); // design pixels; shown at 1.5
    QCOMPARE(int(title.height() * m_window->scaleHost()->scaleFactor()), 96);
    saveGrab(m_window.get(), QStringLiteral("scaled_1920"));

    m_window->resize(1280, 720);
    QTRY_COMPARE(m_window->scaleHost()->scaleFactor(), 1.0);
    const QRect normal = m_window->geometry();
    QVERIFY(WindowInput::doubleClick(blankTitleBarPoint()));
    QVERIFY(m_window->isFramelessMaximized());
    QVERIFY(m_window->centralWidget()->property("framelessMaximized").toBool());
    QVERIFY(WindowInput::doubleClick(blankTitleBarPoint()));
    QVERIFY(!m_window->isFramelessMaximized());
    QCOMPARE(m_window->geometry(), normal);
    QVERIFY(!m_window->centralWidget()->property("framelessMaximized").toBool());
}

// Presses as the window system delivers them, on the viewport first: each
// of these once crashed the window or did the wrong thing.
void TestMainWindow::frameFollowsRealPointer()
{
    makeWindow();
    QWindow *handle = m_window->windowHandle();
    // Centred on the screen, every border on it.
    const QRect available = m_window->screen()->availableGeometry();
    QVERIFY(available.contains(m_window->frameGeometry()));
    QCOMPARE(m_window->geometry().center(), available.center());

    // A plain click on the title bar and one on the boot screen.
    QVERIFY(WindowInput::click(blankTitleBarPoint()));
    QVERIFY(WindowInput::click(m_window->bootScreen()));
    QCOMPARE(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::BootPage));

    // The cursor follows the edges under a pointer that only moves.
    QTest::mouseMove(handle, QPoint(1278, 300));
    QCOMPARE(handle->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(handle, QPoint(640, 717));
    QCOMPARE(handle->cursor().shape(), Qt::SizeVerCursor);
    QTest::mouseMove(handle, QPoint(640, 300));
    QCOMPARE(handle->cursor().shape(), Qt::ArrowCursor);

    // The title bar drags the window once the pointer moves.
    const QPoint start = m_window->pos();
    const WindowInput::Target title = blankTitleBarPoint();
    QVERIFY(WindowInput::drag(title, title.point + QPoint(30, 20), 3));
    QCOMPARE(m_window->pos(), start + QPoint(30, 20));

    // Maximized, a click on the blank title bar leaves it maximized and a
    // double click still brings back the normal size.
    const QRect normal = m_window->geometry();
    QVERIFY(WindowInput::doubleClick(blankTitleBarPoint()));
    QVERIFY(m_window->isFramelessMaximized());
    const QRect maximized = m_window->geometry();
    QVERIFY(WindowInput::click(blankTitleBarPoint()));
    QVERIFY(m_window->isFramelessMaximized());
    QCOMPARE(m_window->geometry(), maximized);
    QVERIFY(WindowInput::doubleClick(blankTitleBarPoint()));
    QVERIFY(!m_window->isFramelessMaximized());
    QCOMPARE(m_window->geometry(), normal);

    // Dragged out of the maximized state it takes its normal size again.
    QVERIFY(WindowInput::doubleClick(blankTitleBarPoint()));
    QVERIFY(m_window->isFramelessMaximized());
    const WindowInput::Target again = blankTitleBarPoint();
    QVERIFY(WindowInput::drag(again, again.point + QPoint(10, 40), 2));
    QVERIFY(!m_window->isFramelessMaximized());
    QCOMPARE(m_window->size(), normal.size());
}

// The title bar's close button, with the settings as they come: the
// program ends.
void TestMainWindow::closeButtonQuitsByDefault()
{
    makeWindow();
    QVERIFY(m_window->isExitOnClose());
    QVERIFY(WindowTestSetUp::runUntilQuit([this] { WindowTestSetUp::clickClose(*m_window); }));
    QVERIFY(m_window->isShuttingDown());
}

WindowInput::Target TestMainWindow::blankTitleBarPoint() const
{
    return WindowInput::locate(m_window->titleBar(), QPoint(560, 30));
}

void TestMainWindow::edgeResizeRules_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<int>("edges");
    QTest::addColumn<QPoint>("pointerDelta");
    QTest::addColumn<QSize>("size"); // the pressed edge follows the pointer
    QTest::newRow("top-left corner") << QPoint(5, 5) << int(HeadphonesDevice::TopLeft) << QPoint(-40, -30)
                                     << QSize(1315, 745);
    QTest::newRow("top edge over the title bar") << QPoint(300, 3) << int(HeadphonesDevice::Top) << QPoint(0, -30)
                                                 << QSize(1280, 747);
    QTest::newRow("right edge") << QPoint(1275, 300) << int(HeadphonesDevice::Right) << QPoint(60, 0)
                                << QSize(1336, 720);
    QTest::newRow("below the minimum") << QPoint(640, 715) << int(HeadphonesDevice::Bottom) << QPoint(0, -200)
                                       << QSize(1280, 720);
    QTest::newRow("inside") << QPoint(640, 300) << int(HeadphonesDevice::None) << QPoint(0, 0) << QSize(1280, 720);
}

void TestMainWindow::edgeResizeRules()
{
    QFETCH(QPoint, press);
    QFETCH(int, edges);
    QFETCH(QPoint, pointerDelta);
    QFETCH(QSize, size);
    makeWindow();
    m_window->setMaximumSize(4000, 4000);
    m_window->move(200, 150); // room on every side
    QCOMPARE(int(m_window->edgesAt(press)), edges);
    if (edges == HeadphonesDevice::None)
        return;
    // Through the window, as the pointer gives it: the press lands on the
    // scaling view's viewport, which covers the whole window.
    QWindow *handle = m_window->windowHandle();
    const QRect before = m_window->geometry();
    const Qt::CursorShape edgeCursor = edges == HeadphonesDevice::TopLeft ? Qt::SizeFDiagCursor
                                       : edges == HeadphonesDevice::Right ? Qt::SizeHorCursor
                                                                          : Qt::SizeVerCursor;
    QTest::mouseMove(handle, press);
    QCOMPARE(handle->cursor().shape(), edgeCursor);
    const QPoint pressGlobal = handle->mapToGlobal(press);
    QVERIFY(WindowInput::drag({handle, press}, press + pointerDelta, 1));
    QCOMPARE(m_window->size(), size);
    // The edges opposite the pressed ones stay where they were.
    if (edges & HeadphonesDevice::Left)
        QCOMPARE(m_window->geometry().right(), before.right());
    if (edges & HeadphonesDevice::Top)
        QCOMPARE(m_window->geometry().bottom(), before.bottom());
    if (!(edges & (HeadphonesDevice::Left | HeadphonesDevice::Top)))
        QCOMPARE(m_window->geometry().topLeft(), before.topLeft());
    // Let go over an edge, the pointer moving on along it keeps that edge's
    // cursor; let go inside, the arrow.
    const QPoint released = handle->mapFromGlobal(pressGlobal + pointerDelta);
    const QPoint onwards = released + QPoint(released.x() < 640 ? 2 : -2, released.y() < 360 ? 2 : -2);
    const bool onEdge = m_window->edgesAt(onwards) != HeadphonesDevice::None;
    QCOMPARE(onEdge, m_window->edgesAt(released) != HeadphonesDevice::None);
    // At once, before any move: nothing here leaves and enters the window
    // again as a released grab does under X.
    QCOMPARE(handle->cursor().shape(), onEdge ? edgeCursor : Qt::ArrowCursor);
    QTest::mouseMove(handle, onwards);
    QCOMPARE(handle->cursor().shape(), onEdge ? edgeCursor : Qt::ArrowCursor);
}

// Under a window manager that takes the move: a plain click on the blank
// title bar hands it nothing, and the window does not follow the pointer
// afterwards; a drag hands the move over once the pointer moves.
void TestMainWindow::titleBarMoveStartsOnlyOnceThePointerMoves()
{
    int handedOver = 0;
    HeadphonesDeviceSetup setup = m_sim->setup();
    setup.clock = &m_clock;
    setup.startSystemMove = [&handedOver](QWindow *) {
        ++handedOver;
        return true;
    };
    m_window = std::make_unique<HeadphonesDevice>(setup);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const QPoint start = m_window->pos();
    const WindowInput::Target title = blankTitleBarPoint();
    QVERIFY(WindowInput::click(title));
    QCOMPARE(handedOver, 0);
    WindowInput::pointer(QEvent::MouseMove, title.window, title.point + QPoint(40, 30));
    QCOMPARE(m_window->pos(), start);

    QVERIFY(WindowInput::drag(title, title.point + QPoint(30, 20), 3));
    QCOMPARE(handedOver, 1);
    QVERIFY(!m_window->isFramelessMaximized());
}

void TestMainWindow::surroundReachesHeadsetAndFailureRestores()
{
    m_sim->headset().setSurround([] {
        HeadsetProtocol::SurroundSoundConfig c;
        c.enabled = 1;
        c.roomSize = 1;
        return c;
    }());
    makeWindow();
    m_sim->plugReceiver();
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage));
    QVERIFY(WindowTestSetUp::clickHeadsetPicture(*m_window));
    m_window->onAudioSubItemClicked(2);
    VirtualSurroundContent *page = m_window->contentsBar()->surroundPage();
    QVERIFY(page);
    QTRY_VERIFY(page->masterSwitch()->isChecked());
    saveGrab(m_window.get(), QStringLiteral("device_surround"));

    QSignalSpy done(m_window->hidService(), &HidProtocolService::surroundSoundSetSucceeded);
    page->masterSwitch()->setChecked(false); // as a click does
    QVERIFY(done.wait(5000));
    QCOMPARE(int(m_sim->headset().surround().enabled), 0);

    // The headset refuses the next change: switch and room size go back.
    m_sim->headset().addAnswerFault(SimHeadset::SimulatedHeadset::FaultKind::FailStatus, 0x25);
    QSignalSpy failed(m_window->hidService(), &HidProtocolService::surroundSoundSetFailed);
    page->setRoomSizeIndex(2);
    emit page->roomSizeIndexChanged(2);
    QVERIFY(failed.wait(5000));
    QVERIFY(page->roomButtons().value(1)->isChecked());
    QVERIFY(!page->roomButtons().value(2)->isChecked());
    QVERIFY(!page->masterSwitch()->isChecked());
    QCOMPARE(int(m_sim->headset().surround().roomSize), 1);
}
// A surround change whose answer is lost, with a second click refused while
// it is on its way: the page falls back to what the headset confirmed, and
// after the time-out shows what the headset holds, also when the headset did
// take the change and its answer came too late.
void TestMainWindow::lostSurroundAnswerFallsBackToHeadset_data()
{
    QTest::addColumn<bool>("room");     // the room-size buttons, else the switch
    QTest::addColumn<bool>("late");     // the headset takes it, its answer comes late
    QTest::newRow("switch, lost") << false << false;
    QTest::newRow("switch, answered late") << false << true;
    QTest::newRow("room size, lost") << true << false;
    QTest::newRow("room size, answered late") << true << true;
}

void TestMainWindow::lostSurroundAnswerFallsBackToHeadset()
{
    QFETCH(bool, room);
    QFETCH(bool, late);
    constexpr int kTimeoutMs = 600;
    m_sim->headset().setSurround([room] {
        HeadsetProtocol::SurroundSoundConfig c;
        c.enabled = room ? 1 : 0;
        c.roomSize = 1;
        return c;
    }());
    makeWindowWithResponseTimeout(kTimeoutMs);
    QSignalSpy reported(m_window->hidService(), &HidProtocolService::surroundSoundConfigChanged);
    QVERIFY(WindowTestSetUp::openDevicePage(*m_sim, *m_window));
    QTRY_VERIFY(m_window->contentsBar());
    // Both link-up answers (the service's query and the window's) are in:
    // the page holds the headset's state and nothing overwrites a click.
    QTRY_COMPARE(reported.count(), 2);
    AudioSettingsMenuItem *audio = m_window->settingsBar()->audioItem();
    QTRY_VERIFY(audio->subItem(2)->isVisible());
    QVERIFY(WindowInput::click(audio->subItem(2)));
    VirtualSurroundContent *page = m_window->contentsBar()->surroundPage();
    QTRY_COMPARE(m_window->contentsBar()->pageStack()->currentIndex(), int(EquipmentContentsBar::SurroundPage));
    QTRY_COMPARE(page->masterSwitch()->isChecked(), room);
    QTRY_VERIFY(page->roomButtons().value(1)->isChecked());
    // What the page shows, as the switch's state or the checked room button.
    const auto shown = [&] {
        if (!room)
            return page->masterSwitch()->isChecked() ? 1 : 0;
        for (int i = 0; i < 3; ++i) {
            if (page->roomButtons().value(i)->isChecked())
                return i;
        }
        return -1;
    };
    const auto held = [&] {
        const HeadsetProtocol::SurroundSoundConfig c = m_sim->headset().surround();
        return room ? int(c.roomSize) : int(c.enabled);
    };
    const int confirmed = room ? 1 : 0;
    const int asked = room ? 2 : 1;
    QWidget *first = room ? static_cast<QWidget *>(page->roomButtons().value(2)) : page->masterSwitch();
    QWidget *second = room ? static_cast<QWidget *>(page->roomButtons().value(0)) : page->masterSwitch();

    using Fault = SimHeadset::SimulatedHeadset::FaultKind;
    m_sim->headset().addAnswerFault(late ? Fault::Delay : Fault::Drop, HeadsetProtocol::Command::SetSurroundSound, 1,
                                    kTimeoutMs * 2);
    QSignalSpy failed(m_window->hidService(), &HidProtocolService::surroundSoundSetFailed);
    QVERIFY(WindowInput::click(first));
    QCOMPARE(shown(), asked);
    QVERIFY(WindowInput::click(second)); // refused: the first is on its way
    QCOMPARE(shown(), confirmed);
    QVERIFY(failed.wait(kTimeoutMs * 4));
    const int expected = late ? asked : confirmed;
    QTRY_COMPARE(held(), expected);
    QTRY_COMPARE(shown(), expected);
    QTest::qWait(kTimeoutMs * 2); // the late answer, if any, has come and gone
    QCOMPARE(shown(), expected);
    QCOMPARE(held(), expected);
}

// A rename the headset takes but answers after the time-out: the window
// asks the headset again and shows the name it took, not the one before.
// (The page has no prompt-tone control to read back; the tone takes the
// same road.)
void TestMainWindow::lateRenameAnswerIsAskedForAgain()
{
    constexpr int kTimeoutMs = 600;
    makeWindowWithResponseTimeout(kTimeoutMs);
    QVERIFY(WindowTestSetUp::openDevicePage(*m_sim, *m_window));
    QTRY_VERIFY(m_window->contentsBar());
    QWidget *moreItem = m_window->settingsBar()->moreSettingsItem();
    QVERIFY(WindowInput::click(moreItem, QPoint(moreItem->width() / 2, 20)));
    MoreSettingsContent *more = m_window->contentsBar()->moreSettingsPage();
    QTRY_VERIFY(more->isVisible());
    QTRY_COMPARE(more->deviceName(), QStringLiteral("KAVRO Pro"));

    m_sim->headset().addAnswerFault(SimHeadset::SimulatedHeadset::FaultKind::Delay,
                                    HeadsetProtocol::Command::SetBluetoothName, 1, kTimeoutMs * 2);
    QSignalSpy failed(m_window->hidService(), &HidProtocolService::deviceNameSetFailed);
    emit more->deviceNameChanged(QStringLiteral("Desk")); // the page has no name field of its own
    QVERIFY(failed.wait(kTimeoutMs * 4));
    QCOMPARE(m_sim->headset().name(), QStringLiteral("Desk"));
    QTRY_COMPARE(more->deviceName(), QStringLiteral("Desk"));
    QTest::qWait(kTimeoutMs * 2); // the late answer has come and gone
    QCOMPARE(more->deviceName(), QStringLiteral("Desk"));
}

void TestMainWindow::theSidebarCardFollowsARename_data()
{
    QTest::addColumn<bool>("late");
    QTest::newRow("answered") << false;
    QTest::newRow("answered after the time-out") << true;
}

// The sidebar's card names the headset as the pages do, from the rename on.
void TestMainWindow::theSidebarCardFollowsARename()
{
    QFETCH(bool, late);
    constexpr int kTimeoutMs = 600;
    makeWindowWithResponseTimeout(kTimeoutMs);
    QVERIFY(WindowTestSetUp::openDevicePage(*m_sim, *m_window));
    DeviceInfoItem *card = m_window->settingsBar()->deviceCard();
    QTRY_COMPARE(card->deviceName(), QStringLiteral("KAVRO Pro"));
    QWidget *moreItem = m_window->settingsBar()->moreSettingsItem();
    QVERIFY(WindowInput::click(moreItem, QPoint(moreItem->width() / 2, 20)));
    MoreSettingsContent *more = m_window->contentsBar()->moreSettingsPage();
    QTRY_VERIFY(more->isVisible());

    if (late)
        m_sim->headset().addAnswerFault(SimHeadset::SimulatedHeadset::FaultKind::Delay,
                                        HeadsetProtocol::Command::SetBluetoothName, 1, kTimeoutMs * 2);
    QSignalSpy succeeded(m_window->hidService(), &HidProtocolService::deviceNameSetSucceeded);
    QSignalSpy failed(m_window->hidService(), &HidProtocolService::deviceNameSetFailed);
    emit more->deviceNameChanged(QStringLiteral("Desk")); // the page has no name field of its own
    QCOMPARE(card->deviceName(), QStringLiteral("Desk"));
    QVERIFY((late ? failed : succeeded).wait(kTimeoutMs * 4));
    QTRY_COMPARE(more->deviceName(), QStringLiteral("Desk"));
    QCOMPARE(card->deviceName(), QStringLiteral("Desk"));
    QTest::qWait(kTimeoutMs * 2);
    QCOMPARE(card->deviceName(), QStringLiteral("Desk"));
    QCOMPARE(m_sim->headset().name(), QStringLiteral("Desk"));
}

int TestMainWindow::eqSends() const
{
    int n = 0;
    for (const auto &m : m_sim->headset().received())
        n += m.cmd == 0x20 ? 1 : 0;
    return n;
}

// The service offers a newer headset firmware: the offer is marked, the
// upgrade asked for on the more-settings page is offered, accepted, and runs
// through the real libcorant to the simulated receiver; afterwards the
// headset link is validated again.
// The stand-in offers `image` as a newer headset firmware for the plugged
// receiver; the device page's more-settings page is shown.
MoreSettingsContent *TestMainWindow::offerHeadsetFirmware(const std::vector<std::uint8_t> &image)
{
    m_sim->headset().setFirmware(QStringLiteral("1.0.0"), QStringLiteral("1.0.0"));
    makeWindow();
    if (QTest::currentTestFailed())
        return nullptr;
    OtaModule::OtaTimings timings = OtaTest::fastOtaTimings();
    timings.firstPhaseDelayMs = 300;
    timings.nextPhaseDelayMs = 150;
    timings.headsetRestartWaitMs = 500;
    m_window->otaCoordinator()->setTimings(timings);
    m_sim->plugReceiver();
    if (!waitForPage(HeadphonesDevice::ConnectionPage))
        return nullptr;
    const QString pid = QString::number(m_window->hidService()->validatedProductId());
    const QUrl file = m_sim->service().serveBytes(
        QStringLiteral("/files/fw.ufw"), QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size())),
        "application/octet-stream");
    m_sim->service().backend().setFirmwareInfo(
        pid, QJsonObject{{QStringLiteral("firmware1"),
                          QJsonObject{{QStringLiteral("version"), QStringLiteral("1.2.0")},
                                      {QStringLiteral("url"), file.toString()}}}});
    if (!WindowTestSetUp::clickHeadsetPicture(*m_window))
        return nullptr;
    if (!QTest::qWaitFor([this] { return m_window->isHeadsetUpdateAvailable(); }, 5000))
        return nullptr;
    m_window->onMoreSettingsClicked();
    return m_window->contentsBar()->moreSettingsPage();
}

void TestMainWindow::manualFirmwareUpdateReachesReceiver()
{
    CorantTest::SimEnvironment corant;
    const std::vector<std::uint8_t> image = OtaTest::makeImage(4000, 7);
    SimReceiver::SimReceiver receiver(corant.backend, OtaTest::receiverConfig(image.size(), {OtaTest::headset(1, "Alpha")}));
    MoreSettingsContent *more = offerHeadsetFirmware(image);
    QVERIFY(more);

    UpdateOfferAccepter offer;
    QSignalSpy finished(m_window->otaCoordinator(), &OtaModule::ManualFirmwareOtaCoordinator::upgradeFinished);
    QSignalSpy link(m_window->hidService(), &HidProtocolService::headsetLinkChanged);
    DialogDriver driver(*m_window->otaCoordinator());
    driver.then(&DialogDriver::succeeded, [](UpdateDownloadProgressDialog &d) { DialogDriver::clickAction(d); });
    emit more->headphoneOtaUpgradeRequested();
    QTRY_VERIFY_WITH_TIMEOUT(offer.accepted(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(!driver.timedOut);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(receiver.received(1, 1) == image);
    QTRY_VERIFY_WITH_TIMEOUT(!link.isEmpty() && link.last().at(0).toBool(), 10000);
    QVERIFY(m_window->hidService()->validatedProductId() != 0);
    QVERIFY(!m_window->otaCoordinator()->isBusy());
}

// Rename and factory reset from the more-settings page reach the simulated
// headset; a reset takes the first official preset as the headset's state
// without sending it.
void TestMainWindow::moreSettingsRenameAndFactoryReset()
{
    makeWindow();
    m_sim->plugReceiver();
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage));
    QVERIFY(WindowTestSetUp::clickHeadsetPicture(*m_window));
    m_window->onMoreSettingsClicked();
    MoreSettingsContent *more = m_window->contentsBar()->moreSettingsPage();
    QVERIFY(more);
    QTRY_COMPARE(more->deviceName(), QStringLiteral("KAVRO Pro"));
    saveGrab(m_window.get(), QStringLiteral("device_more"));

    emit more->deviceNameChanged(QStringLiteral("Studio"));
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->headset().name(), QStringLiteral("Studio"), 5000);
    QTRY_COMPARE(m_window->connectionScreen()->headsetName(), QStringLiteral("Studio"));

    EQActiveProfileCoordinator *coordinator = m_window->contentsBar()->coordinator();
    coordinator->setActiveSelection(EQActiveProfileCoordinator::Custom, QStringLiteral("3"));
    QTest::qWait(100);
    const int sendsBefore = eqSends();
    QSignalSpy reset(m_window->hidService(), &HidProtocolService::factoryResetSucceeded);
    emit more->restoreFactoryRequested();
    QVERIFY(reset.wait(5000));
    QCOMPARE(coordinator->source(), EQActiveProfileCoordinator::OfficialBasic);
    QCOMPARE(coordinator->activeId(), QStringLiteral("1"));
    QCOMPARE(m_window->confirmedEqSource(), EQActiveProfileCoordinator::OfficialBasic);
    QTest::qWait(200);
    QCOMPARE(eqSends(), sendsBefore);
}

// The service offers a newer headset firmware for the device: the more
// settings entry gets its badge; the receiver's own section stays hidden.
void TestMainWindow::firmwareOfferMarksUpdate_data()
{
    QTest::addColumn<bool>("direct");
    QTest::addColumn<bool>("badge");
    QTest::newRow("headset") << true << true;
    QTest::newRow("receiver") << false << false;
}

void TestMainWindow::firmwareOfferMarksUpdate()
{
    QFETCH(bool, direct);
    QFETCH(bool, badge);
    m_sim->setRole(direct ? SimulatedKavro::Role::DirectHeadset : SimulatedKavro::Role::Receiver);
    m_sim->headset().setFirmware(QStringLiteral("1.0.0"), QStringLiteral("1.0.0"));
    makeWindow();
    if (direct)
        m_sim->plugHeadset();
    else
        m_sim->plugReceiver();
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage));
    const QString pid = QString::number(m_window->hidService()->validatedProductId());
    const QJsonObject newer{{QStringLiteral("version"), QStringLiteral("1.2.0")},
                            {QStringLiteral("url"), m_sim->service().rootUrl().toString() + QStringLiteral("fw.ufw")}};
    m_sim->service().backend().setFirmwareInfo(pid, QJsonObject{{QStringLiteral("firmware1"), newer},
                                                                {QStringLiteral("firmware2"), newer}});
    QVERIFY(WindowTestSetUp::clickHeadsetPicture(*m_window)); // asks the headset for its versions again
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->service().requestCount(QStringLiteral("home/common/pcFirmwareInfo")) > 0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->isHeadsetUpdateAvailable(), true, 5000);
    QCOMPARE(m_window->latestHeadsetVersion(), QStringLiteral("1.2.0"));
    QCOMPARE(m_window->settingsBar()->moreSettingsItem()->isBadgeVisible(), badge);
    m_sim->unplug();
    QTRY_VERIFY(!m_window->isHeadsetUpdateAvailable());
    QVERIFY(!m_window->settingsBar()->moreSettingsItem()->isBadgeVisible());
}

// A failed firmware query after the user asked to update is told in the
// user's words: the service's own text as it stands, Qt's network text
// never in English.
void TestMainWindow::firmwareInfoFailureToast_data()
{
    QTest::addColumn<Standin::Fault>("fault");
    QTest::addColumn<QString>("told");
    QTest::newRow("connection dropped") << Standin::Fault::dropConnection() << QStringLiteral("连接中断，请重试。");
    QTest::newRow("service's text") << Standin::Fault::serviceError(1003, QStringLiteral("该设备暂无固件"))
                                    << QStringLiteral("该设备暂无固件");
}

void TestMainWindow::firmwareInfoFailureToast()
{
    QFETCH(Standin::Fault, fault);
    QFETCH(QString, told);
    m_sim->headset().setFirmware(QStringLiteral("1.0.0"), QStringLiteral("1.0.0"));
    makeWindow();
    m_sim->plugReceiver();
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage));
    m_sim->service().setFault(QStringLiteral("home/common/pcFirmwareInfo"), fault);
    QVERIFY(WindowTestSetUp::clickHeadsetPicture(*m_window)); // the versions, then the first query
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->service().requestCount(QStringLiteral("home/common/pcFirmwareInfo")) > 0, 5000);
    m_window->onMoreSettingsClicked();
    MoreSettingsContent *more = m_window->contentsBar()->moreSettingsPage();
    QVERIFY(more);
    CloudToast *toast = m_window->contentsBar()->cloudPage() ? m_window->contentsBar()->cloudPage()->toast()
                                                             : m_window->contentsBar()->toast();
    QVERIFY(toast);
    QSignalSpy shown(toast, &CloudToast::toastShown);
    emit more->headphoneOtaUpgradeRequested();
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);
    QCOMPARE(shown.last().at(0).toString(), told);
}

// Pictures of each page of the running window for a person to look at.
void TestMainWindow::grabsOfEveryPage()
{
    makeWindow();
    m_sim->plugReceiver();
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage));
    QVERIFY(WindowTestSetUp::clickHeadsetPicture(*m_window));
    EquipmentContentsBar *bar = m_window->contentsBar();
    m_window->onAudioSubItemClicked(0);
    QTest::qWait(50);
    saveGrab(m_window.get(), QStringLiteral("device_headphone"));
    m_window->onAudioSubItemClicked(1);
    const char *tabs[] = {"eq_music", "eq_game", "eq_cloud", "eq_custom"};
    for (int tab = 0; tab < EquipmentContentsBar::kTabCount; ++tab) {
        bar->showEqTab(tab);
        QCOMPARE(bar->eqStack()->currentIndex(), tab);
        QTest::qWait(50);
        saveGrab(m_window.get(), QString::fromLatin1(tabs[tab]));
    }
    m_window->onMicrophoneSubItemClicked(0);
    QCOMPARE(bar->pageStack()->currentIndex(), int(EquipmentContentsBar::MicrophonePage));
    QTest::qWait(50);
    saveGrab(m_window.get(), QStringLiteral("device_microphone"));
    m_window->onAudioSubItemClicked(3); // no such entry: nothing changes
    QCOMPARE(bar->pageStack()->currentIndex(), int(EquipmentContentsBar::MicrophonePage));
}

void TestMainWindow::signIn(const QString &iconUrl)
{
    QVERIFY(WindowTestSetUp::signInAsAna(*m_sim, *m_window, iconUrl));
}

// Through the login window against the stand-in: the title bar shows the
// nickname, a nickname edit reaches the service, logout clears the title.
void TestMainWindow::signInNicknameEditAndLogout()
{
    makeWindow();
    const QUrl avatar = m_sim->service().serveBytes(QStringLiteral("/avatars/ana.png"),
                                                    Standin::CloudSeed::solidPng(64, 64, 30, 140, 220), "image/png");
    signIn(avatar.toString());
    QTRY_COMPARE_WITH_TIMEOUT(m_window->titleBar()->loginText(), QStringLiteral("Ana"), 5000);
    QVERIFY(!m_window->loginWindow());
    QCOMPARE(m_window->titleBar()->avatarSource(), avatar.toString());
    QTRY_VERIFY_WITH_TIMEOUT(m_window->titleBar()->isAvatarCached(avatar.toString()), 5000);

    QTimer::singleShot(200, this, [] {
        auto *dialog = qobject_cast<EditNicknameDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto *edit = dialog->findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->setText(QStringLiteral("Ana B"));
        dialog->accept();
    });
    m_window->onEditNicknameRequested();
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->service().requestCount(QStringLiteral("home/user/editUserinfo")), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->titleBar()->loginText(), QStringLiteral("Ana B"), 5000);
    QCOMPARE(modalDimUsers(), 0);

    m_window->loginController()->logout();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->titleBar()->loginText(), QStringLiteral("点击登录"), 5000);
    QCOMPARE(m_window->titleBar()->avatarSource(), CustomTitleBar::defaultAvatarPath());
}

void TestMainWindow::accountKind_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("email");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("phone");
    QTest::newRow("e-mail name") << "a@b.cn" << "" << 2 << "";
    QTest::newRow("plus 86 and a mobile") << "+86 13800138000" << "" << 1 << "13800138000";
    QTest::newRow("13 digits starting 86") << "8613800138000" << "" << 1 << "13800138000";
    QTest::newRow("second digit 2") << "12800138000" << "" << 1 << "";
    QTest::newRow("letters") << "ana" << "" << 0 << "";
    QTest::newRow("empty name, e-mail field") << "" << "x@y.org" << 2 << "";
    QTest::newRow("at sign first") << "@ana" << "" << 0 << "";
}

void TestMainWindow::accountKind()
{
    QFETCH(QString, userName);
    QFETCH(QString, email);
    QFETCH(int, kind);
    QFETCH(QString, phone);
    EarphoneApi::UserInfo info;
    info.userName = userName;
    info.email = email;
    QCOMPARE(HeadphonesDevice::accountKind(info), kind);
    QCOMPARE(HeadphonesDevice::parsePhoneNumber(info), phone);
}
void TestMainWindow::openCustomEqualizer()
{
    makeWindow();
    m_sim->plugReceiver();
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage));
    QVERIFY(WindowTestSetUp::clickHeadsetPicture(*m_window));
    m_window->onAudioSubItemClicked(1);
    m_window->contentsBar()->showEqTab(3);
    QJsonObject preset;
    QTRY_VERIFY_WITH_TIMEOUT(m_window->contentsBar()->headsetEqualizer()->slotPreset(1, preset), 5000);
}

// A burst of edits to the active custom slot goes out as one send.
void TestMainWindow::customEditsWithin200msGiveOneSend()
{
    openCustomEqualizer();
    EQActiveProfileCoordinator *coordinator = m_window->contentsBar()->coordinator();
    QSignalSpy sent(m_window->hidService(), &HidProtocolService::eqSendSucceeded);
    coordinator->setActiveSelection(EQActiveProfileCoordinator::Custom, QStringLiteral("0"));
    QVERIFY(sent.wait(5000));
    QTest::qWait(300);
    const int before = eqSends();
    EQCustomContent *custom = m_window->contentsBar()->headsetEqualizer();
    for (int i = 0; i < 10; ++i)
        emit custom->customPresetEdited(0);
    QTRY_COMPARE_WITH_TIMEOUT(eqSends(), before + 1, 5000);
    QTest::qWait(500);
    QCOMPARE(eqSends(), before + 1);
    // The same content again is not sent: the headset has it.
    emit custom->customPresetEdited(0);
    QTest::qWait(500);
    QCOMPARE(eqSends(), before + 1);
}

// Select A, select B while A is on its way; A succeeds, B fails: the toast
// shows and A is the selection again.
void TestMainWindow::newestSelectionWaitsAndFailureRestoresTheConfirmedOne()
{
    openCustomEqualizer();
    EQActiveProfileCoordinator *coordinator = m_window->contentsBar()->coordinator();
    using Fault = SimHeadset::SimulatedHeadset::FaultKind;
    m_sim->headset().addAnswerFault(Fault::Delay, 0x20, 1, 300);
    m_sim->headset().addAnswerFault(Fault::Drop, 0x20, 1); // B: no answer, the request times out
    QSignalSpy failed(m_window->hidService(), &HidProtocolService::eqSendFailed);
    const int before = eqSends();
    coordinator->setActiveSelection(EQActiveProfileCoordinator::Custom, QStringLiteral("0"));
    coordinator->setActiveSelection(EQActiveProfileCoordinator::Custom, QStringLiteral("1"));
    QTest::qWait(100);
    QCOMPARE(eqSends(), before + 1); // B waits for A's answer
    QVERIFY(failed.wait(10000));
    QCOMPARE(eqSends(), before + 2);
    QTRY_COMPARE(coordinator->activeId(), QStringLiteral("0"));
    QCOMPARE(m_window->confirmedEqId(), QStringLiteral("0"));
    QCOMPARE(m_window->contentsBar()->cloudPage()->toast()->lastText(), QStringLiteral("设备下发失败，已恢复上次配置"));
}

// A selection whose preset cannot be found is a failed send: it never shows
// as active while the headset keeps another curve.
void TestMainWindow::unknownPresetReverts()
{
    openCustomEqualizer();
    EQActiveProfileCoordinator *coordinator = m_window->contentsBar()->coordinator();
    QSignalSpy sent(m_window->hidService(), &HidProtocolService::eqSendSucceeded);
    coordinator->setActiveSelection(EQActiveProfileCoordinator::Custom, QStringLiteral("2"));
    QVERIFY(sent.wait(5000));
    const int before = eqSends();
    coordinator->setActiveSelection(EQActiveProfileCoordinator::OfficialBasic, QStringLiteral("no-such-preset"));
    QCOMPARE(coordinator->source(), EQActiveProfileCoordinator::Custom);
    QCOMPARE(coordinator->activeId(), QStringLiteral("2"));
    QTest::qWait(200);
    QCOMPARE(eqSends(), before);
}
// At 1920x1080 a popup is 1.5 times its design size and centred over the
// dim that covers the window.
void TestMainWindow::popupScalesWithWindow()
{
    makeWindow();
    m_window->setMaximumSize(4000, 4000);
    m_window->resize(1920, 1080);
    QTRY_COMPARE(m_window->scaleHost()->scaleFactor(), 1.5);
    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    QSize size;
    QPoint centre;
    bool dimShown = false;
    QTimer::singleShot(200, this, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        size = dialog->size();
        centre = dialog->geometry().center();
        dimShown = modalDimOverlay() && modalDimOverlay()->isVisible();
        saveGrab(m_window.get(), QStringLiteral("dialog_copyright_over_dim"));
        dialog->close();
    });
    m_window->settingsPage()->onCopyrightInfoButtonClicked();
    QCOMPARE(size, QSize(582, 426));
    QVERIFY(dimShown);
    const QPoint windowCentre = m_window->geometry().center();
    QVERIFY2((centre - windowCentre).manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(centre.x()).arg(centre.y()).arg(windowCentre.x()).arg(windowCentre.y())));
    QCOMPARE(modalDimUsers(), 0);
}

// The stand-in offers version 9.0.0 with `installer`, in a manifest signed by
// a key made in keysDir that the window is started with.
void TestMainWindow::makeWindowWithSignedUpdate(const QString &keysDir, const QByteArray &installer)
{
    UpdateTestKeys keys(keysDir);
    QVERIFY2(!keys.generate(QStringLiteral("release")).isEmpty(), qPrintable(keys.lastError()));
    qputenv("REMOTEUPDATE_PUBLIC_PEM_PATH", keys.publicKeyPath(QStringLiteral("release")).toUtf8());
    RemoteUpdate::UpdateInfo info;
    info.latestVersion = QStringLiteral("9.0.0");
    info.downloadUrl = m_sim->service().serveBytes(QStringLiteral("/files/KAVRO_Setup_9.0.0.exe"), installer).toString();
    info.sha256 = UpdateManifestFixture::sha256Hex(installer);
    info.releaseNotes = QStringLiteral("新版本");
    info.minSupportedVersion = QStringLiteral("1.0.0");
    keys.signManifest(QStringLiteral("release"), info);
    const QJsonObject manifest = UpdateManifestFixture::manifestJson(info);
    m_sim->service().setRoute("POST", UpdateManifestFixture::kManifestPath,
                              [manifest](const Standin::HttpRequest &) { return Standin::HttpResponse::ok(manifest); });
    makeWindow();
    qunsetenv("REMOTEUPDATE_PUBLIC_PEM_PATH");
}

// The update check refused with the service's own words, a letter and a
// hundred thousand combining marks: the box shows a bounded prefix of them
// and the window keeps answering.
void TestMainWindow::updateCheckRefusedInTheServicesOwnWords()
{
    makeWindow();
    const QString marks = QStringLiteral("a") + QString(100000, QChar(0x0301));
    const QJsonObject refusal{{QStringLiteral("errorCode"), 1001},
                              {QStringLiteral("message"), marks},
                              {QStringLiteral("data"), QJsonObject{{QStringLiteral("errorCode"), 1001}}}};
    m_sim->service().setFault(QStringLiteral("home/common/pcUpdate"),
                              Standin::Fault::rawBody(QJsonDocument(refusal).toJson(QJsonDocument::Compact)), 1);
    QString shown;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        box->grab(); // lays out what it shows
        shown = box->text();
        box->accept();
    });
    poll.start(50);
    emit m_window->settingsPage()->checkForUpdates();
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 15000);
    QVERIFY2(shown.size() <= ServiceText::kPrefixLength + 100, qPrintable(QString::number(shown.size())));
}

// The stand-in offers a signed newer version: the offer dialog shows, and
// declining it leaves the update marks on.
void TestMainWindow::selfUpdateOfferAndDecline()
{
    QTemporaryDir keysDir;
    makeWindowWithSignedUpdate(keysDir.path(), "#!/bin/sh\n");

    // The offer runs modally inside the updater's signal: answer it from a timer.
    QString title;
    bool dimmed = false;
    QPoint offCentre;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<UpdateAvailableDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        title = dialog->titleLabel()->text();
        dimmed = modalDimOverlay() && modalDimOverlay()->isVisible();
        offCentre = dialog->geometry().center() - m_window->geometry().center();
        saveGrab(dialog, QStringLiteral("dialog_update_offer"));
        dialog->reject();
    });
    poll.start(50);
    emit m_window->settingsPage()->checkForUpdates();
    QTRY_COMPARE_WITH_TIMEOUT(title, QStringLiteral("发现新版本"), 15000);
    // Like every popup of the window: over the dim and centred on it.
    QVERIFY(dimmed);
    QVERIFY2(offCentre.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    QCOMPARE(modalDimUsers(), 0);
    QVERIFY(m_window->hasPendingUpdate());
    QTRY_VERIFY(m_window->settingsPage()->updateBadge()->isVisibleTo(m_window->settingsPage()));
}

// The whole self-update from the window: the offer is accepted, the signed
// installer downloaded and handed to Brimvester, which waits for the program
// to end, runs the installer and leaves the receipt the next start shows.
// The program is a copy of this test beside a link to Brimvester, run for
// selfUpdateHandOffInChild only.
void TestMainWindow::selfUpdateHandsOffToRunner()
{
    QTemporaryDir root(QCoreApplication::applicationDirPath() + QStringLiteral("/handoff-XXXXXX"));
    QVERIFY(root.isValid());
    const QString program = root.filePath(QStringLiteral("KAVRO-under-test"));
    // A hard link: a symbolic one would be resolved back to this folder.
    if (::link(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(),
               QFile::encodeName(program).constData())
        != 0)
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QVERIFY(QFile::link(QStringLiteral(BRIMVESTER_PATH), root.filePath(QStringLiteral("Brimvester"))));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAVRO_TEST_HANDOFF_ROOT"), root.path());
    env.insert(QStringLiteral("TMPDIR"), root.path());
    child.setProcessEnvironment(env);
    child.start(program, {QStringLiteral("selfUpdateHandOffInChild")});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(90000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    QVERIFY2(child.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("PASS   : TestMainWindow::selfUpdateHandOffInChild()")), qPrintable(output));

    // Brimvester waited for the program, then ran the installer.
    const QString marker = root.filePath(QStringLiteral("installer-ran"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000);
    const QString receipt = RemoteUpdate::InstallReceiptReader::defaultPath();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(receipt), 10000);

    // The next start reads the receipt, removes it and shows the result.
    m_window = std::make_unique<HeadphonesDevice>(m_sim->setup());
    QVERIFY(!QFile::exists(receipt));
    QVERIFY(!m_window->lastUpdateMessage().trimmed().isEmpty());
}

void TestMainWindow::selfUpdateHandOffInChild()
{
    const QString root = qEnvironmentVariable("KAVRO_TEST_HANDOFF_ROOT");
    if (root.isEmpty())
        QSKIP("runs as the program of selfUpdateHandsOffToRunner");
    const QByteArray script = QStringLiteral("#!/bin/sh\necho ran > '%1/installer-ran'\n").arg(root).toUtf8();
    makeWindowWithSignedUpdate(root, script);

    QSignalSpy started(m_window->remoteUpdater(), &RemoteUpdate::RemoteUpdater::installerStarted);
    QSignalSpy quit(m_window->remoteUpdater(), &RemoteUpdate::RemoteUpdater::requestApplicationQuit);
    UpdateOfferAccepter offer;
    emit m_window->settingsPage()->checkForUpdates();
    QTRY_VERIFY_WITH_TIMEOUT(offer.accepted(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 30000);
    const QString runner = started.at(0).at(0).toString();
    const QStringList arguments = started.at(0).at(1).toStringList();
    QCOMPARE(runner, QDir(root).filePath(QStringLiteral("Brimvester")));
    QCOMPARE(arguments.value(0), QStringLiteral("--wait-pid"));
    QCOMPARE(arguments.value(1), QString::number(QCoreApplication::applicationPid()));
    const QString installer = arguments.value(arguments.indexOf(QStringLiteral("--installer")) + 1);
    QFile downloaded(installer);
    QVERIFY(downloaded.open(QIODevice::ReadOnly));
    QCOMPARE(downloaded.readAll(), script);
    QCOMPARE(arguments.value(arguments.indexOf(QStringLiteral("--receipt")) + 1),
             RemoteUpdate::InstallReceiptReader::defaultPath());
    QTRY_COMPARE_WITH_TIMEOUT(quit.size(), 1, 5000);
}

// The installer runner's receipt is read and removed at the next start.
void TestMainWindow::lastInstallReceiptShownOnce()
{
    const QString path = RemoteUpdate::InstallReceiptReader::defaultPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile receipt(path);
    QVERIFY(receipt.open(QIODevice::WriteOnly));
    receipt.write(R"({"status":"error","code":3,"installer":"/tmp/KAVRO_Setup.run"})");
    receipt.close();
    m_window = std::make_unique<HeadphonesDevice>(m_sim->setup());
    QVERIFY(!QFile::exists(path));
    QVERIFY(m_window->lastUpdateMessage().contains(QLatin1String("3")));
    QVERIFY(m_window->lastUpdateMessage().contains(QLatin1String("/tmp/KAVRO_Setup.run")));
}

void TestMainWindow::promptToneReachesHeadset()
{
    makeWindow();
    m_sim->plugReceiver();
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage));
    QVERIFY(WindowTestSetUp::clickHeadsetPicture(*m_window));
    m_window->onMoreSettingsClicked();
    MoreSettingsContent *more = m_window->contentsBar()->moreSettingsPage();
    QSignalSpy done(m_window->hidService(), &HidProtocolService::toneVolumeSetSucceeded);
    emit more->promptToneVolumeChanged(5);
    QVERIFY(done.wait(5000));
    QCOMPARE(int(m_sim->headset().toneVolume()), 5);
    // The same level again is not sent; a refused level outside 1..7 neither.
    emit more->promptToneVolumeChanged(5);
    emit more->promptToneVolumeChanged(9);
    QTest::qWait(300);
    QCOMPARE(done.count(), 1);
}

// While a firmware update runs the program neither quits nor hands off to
// the installer: the tray's exit and a close are refused with a toast, and
// the updater's quit request waits for the update's result.
void TestMainWindow::exitWaitsForFirmwareUpdate()
{
    CorantTest::SimEnvironment corant;
    const std::vector<std::uint8_t> image = OtaTest::makeImage(4000, 7);
    SimReceiver::Config config = OtaTest::receiverConfig(image.size(), {OtaTest::headset(1, "Alpha")});
    config.pacing = std::chrono::microseconds(3000); // long enough to try quitting during it
    SimReceiver::SimReceiver receiver(corant.backend, config);
    MoreSettingsContent *more = offerHeadsetFirmware(image);
    QVERIFY(more);
    UpdateOfferAccepter offer;

    bool tried = false;
    bool shutDownByExit = true;
    bool closed = true;
    bool shutDownByUpdater = true;
    QString toast;
    QSignalSpy finished(m_window->otaCoordinator(), &OtaModule::ManualFirmwareOtaCoordinator::upgradeFinished);
    DialogDriver driver(*m_window->otaCoordinator());
    driver.then([](UpdateDownloadProgressDialog &d) { return d.isVisible() && d.state() == UpdateDownloadProgressDialog::State::Running; },
                [&](UpdateDownloadProgressDialog &) {
        tried = true;
        m_window->quitApplicationFully(); // the tray's exit
        shutDownByExit = m_window->isShuttingDown();
        closed = m_window->close();
        toast = m_window->contentsBar()->cloudPage()->toast()->lastText();
        emit m_window->remoteUpdater()->requestApplicationQuit(); // the installer has started
        shutDownByUpdater = m_window->isShuttingDown();
    });
    driver.then(&DialogDriver::succeeded, [](UpdateDownloadProgressDialog &d) { DialogDriver::clickAction(d); });
    emit more->headphoneOtaUpgradeRequested();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(!driver.timedOut);
    QVERIFY(tried);
    QVERIFY(!shutDownByExit);
    QVERIFY(!closed);
    QCOMPARE(toast, QStringLiteral("固件升级进行中，请等待升级完成后再退出"));
    QVERIFY(!shutDownByUpdater);
    // The refusals left the update running to its end.
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(receiver.received(1, 1) == image);
    // Then the quit the installer waits for goes ahead.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isShuttingDown(), 5000);
}

// No system tray offscreen: the menu is still made on the first trip to the
// tray, follows the language and its actions show the window and exit.
void TestMainWindow::trayMenuFollowsLanguageAndActs()
{
    makeWindow();
    QVERIFY(!m_window->trayMenu());
    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    CustomSettingsForm *page = m_window->settingsPage();
    QVERIFY(WindowInput::click(page->minimizeToTrayOption()));
    QVERIFY(!m_window->isExitOnClose());
    QVERIFY(WindowTestSetUp::clickClose(*m_window));
    QTRY_VERIFY(!m_window->isVisible());
    QMenu *menu = m_window->trayMenu();
    QVERIFY(menu);
    QAction *show = m_window->trayShowAction();
    QAction *exit = m_window->trayExitAction();
    QCOMPARE(menu->actions(), (QList<QAction *>{show, exit}));
    QCOMPARE(show->text(), QStringLiteral("显示主窗口"));
    QCOMPARE(exit->text(), QStringLiteral("退出"));
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QVERIFY(!m_window->trayIcon());

    show->trigger();
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->windowOpacity(), 1.0);
    page->languageComboBox()->setCurrentIndex(1);
    QTRY_COMPARE(show->text(), QStringLiteral("Show the main window"));
    QCOMPARE(exit->text(), QStringLiteral("Exit"));
    // The next trip to the tray keeps the one menu.
    m_window->close();
    QCOMPARE(m_window->trayMenu(), menu);
    page->languageComboBox()->setCurrentIndex(0);
    QTRY_COMPARE(show->text(), QStringLiteral("显示主窗口"));

    // Exit goes even with close-to-tray on, and takes open popups with it.
    show->trigger();
    QWidget popup;
    popup.show();
    exit->trigger();
    QVERIFY(m_window->isShuttingDown());
    QVERIFY(!popup.isVisible());
}

void TestMainWindow::openDevicePage()
{
    makeWindow();
    QVERIFY(WindowTestSetUp::openDevicePage(*m_sim, *m_window));
    QTRY_VERIFY(m_window->contentsBar());
}

// A press on a sidebar entry's heading, as a user's click.
void TestMainWindow::clickSidebarItem(QWidget *item)
{
    QVERIFY(WindowInput::click(item, QPoint(item->width() / 2, 20)));
}

// The plugged model's usage guide opens from the more-settings page over
// the dim, loads that model's page from the service with its pictures, and
// closing it lifts the dim.
void TestMainWindow::usageGuideOpensFromMoreSettings()
{
    m_sim->headset().setIdentity(HeadsetProtocol::kCompanyIdentifier, 1, 1); // model 1 has a guide
    Standin::GuideSite site(m_sim->service());
    QString askedId;
    m_sim->service().setRoute("GET", QStringLiteral("/index.php/home/web/instructionsPage"),
                              [&askedId](const Standin::HttpRequest &r) {
        askedId = r.query.queryItemValue(QStringLiteral("id"));
        return Standin::HttpResponse::bytes("<html><body><img src=\"/guide/img/a.ppm\">"
                                            "<img src=\"/guide/img/b.ppm\"></body></html>",
                                            "text/html; charset=utf-8");
    });
    openDevicePage();
    clickSidebarItem(m_window->settingsBar()->moreSettingsItem());
    QCOMPARE(m_window->contentsBar()->pageStack()->currentIndex(), int(EquipmentContentsBar::MorePage));
    MoreSettingsContent *more = m_window->contentsBar()->moreSettingsPage();
    QTRY_VERIFY(more->instructionGuideUrl().isValid());
    QCOMPARE(more->instructionGuideUrl().host(), m_sim->service().rootUrl().host());

    QVERIFY(WindowInput::click(more->guideButton()));
    QTRY_VERIFY(more->guideDialog() && more->guideDialog()->isVisible());
    InstructionGuideDialog *guide = more->guideDialog();
    QVERIFY(modalDimOverlay() && modalDimOverlay()->isVisible());
    // Shown as they arrive: both are there once none is pending.
    QTRY_VERIFY_WITH_TIMEOUT(guide->content()->state() == InstructionGuideContent::State::Shown
                                 && guide->content()->pendingCount() == 0,
                             10000);
    QCOMPARE(askedId, QStringLiteral("8"));
    QCOMPARE(guide->content()->pictureLabels().size(), 2);
    QCOMPARE(site.pictureRequests(QStringLiteral("a")), 1);
    QCOMPARE(site.pictureRequests(QStringLiteral("b")), 1);
    guide->close();
    QTRY_VERIFY(!more->guideDialog());
    QTRY_COMPARE(modalDimUsers(), 0);
}

// The microphone equalizer sits behind the microphone controls and is never
// brought forward, not even when its page is asked for; it follows the one
// active selection without loading or writing slot files of its own.
void TestMainWindow::microphoneEqualizerStaysBehindAndFollows()
{
    openCustomEqualizer();
    EquipmentContentsBar *bar = m_window->contentsBar();
    QSignalSpy sent(m_window->hidService(), &HidProtocolService::eqSendSucceeded);
    bar->headsetEqualizer()->selectSlot(2, true);
    QVERIFY(sent.wait(5000));
    const HeadsetProtocol::EQData arrived = m_sim->headset().eq();
    QVERIFY2(arrived.index >= 100 && arrived.index <= 155, qPrintable(QString::number(arrived.index)));
    QCOMPARE(m_window->confirmedEqId(), QStringLiteral("2"));

    m_window->settingsBar()->onMicrophoneSubItemClicked(1);
    QCOMPARE(bar->pageStack()->currentIndex(), int(EquipmentContentsBar::MicrophonePage));
    QVERIFY(m_window->settingsBar()->microphoneItem()->isSelected());
    MicrophoneConfigurationContent *microphone = bar->microphonePage();
    EQCustomContent *micEq = bar->microphoneEqualizer();
    QCOMPARE(microphone->pageStack()->count(), 2);
    QCOMPARE(microphone->pageStack()->currentIndex(), 0);
    QTRY_VERIFY(microphone->volumeSwitch()->isVisible());
    QVERIFY(!micEq->isVisible());
    QCOMPARE(micEq->currentSlot(), 2);
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(QDir(appData).exists(QStringLiteral("CustomEQ")));
    QVERIFY(!QDir(appData).exists(QStringLiteral("MicCustomEQ")));
}

// The lighting page is reached only by its (hidden) sidebar entry's signal;
// it shows the model's picture and, having no lights to set on these
// headsets, sends nothing.
void TestMainWindow::lightingPageSendsNothing()
{
    m_sim->headset().setIdentity(HeadsetProtocol::kCompanyIdentifier, 1, 1);
    openDevicePage();
    QVERIFY(!m_window->settingsBar()->lightingItem()->isVisibleTo(m_window->settingsBar()));
    m_window->settingsBar()->onLightingClicked();
    EquipmentContentsBar *bar = m_window->contentsBar();
    QCOMPARE(bar->pageStack()->currentIndex(), int(EquipmentContentsBar::LightingPage));
    LightingConfigurationContent *lighting = bar->lightingPage();
    QTRY_VERIFY(lighting->isVisible());
    QVERIFY(!lighting->deviceImageLabel()->pixmap().isNull());

    QTest::qWait(300);
    const QList<quint16> before = m_sim->headset().receivedCommands();
    QSignalSpy preset(lighting, &LightingConfigurationContent::presetChanged);
    QVERIFY(WindowInput::click(lighting->presetButtons().value(1)));
    QCOMPARE(preset.count(), 1);
    lighting->hexField()->setText(QStringLiteral("#00FF00"));
    emit lighting->hexField()->editingFinished();
    QCOMPARE(lighting->currentColor(), QColor(0, 255, 0));
    QTest::qWait(300);
    QCOMPARE(m_sim->headset().receivedCommands(), before);
}

// An official preset clicked on the music tab goes to the headset with its
// index and bands, as the simulated headset decodes them; the headset's
// report of its curve afterwards keeps that preset selected.
void TestMainWindow::officialPresetReachesHeadset()
{
    WindowTestSetUp::offerRockPreset(*m_sim);
    openDevicePage();
    m_window->settingsBar()->onAudioSubItemClicked(1);
    EquipmentContentsBar *bar = m_window->contentsBar();
    QCOMPARE(bar->pageStack()->currentIndex(), int(EquipmentContentsBar::EqualizerPage));
    QCOMPARE(bar->eqStack()->currentIndex(), 0);
    AudioUi::EqPresetCard *card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(!bar->officialPresets()->musicPanel()->cards().isEmpty(), 5000);
    for (AudioUi::EqPresetCard *c : bar->officialPresets()->musicPanel()->cards())
        if (c->text() == QStringLiteral("摇滚"))
            card = c;
    QVERIFY(card);

    QSignalSpy sent(m_window->hidService(), &HidProtocolService::eqSendSucceeded);
    QTest::qWait(300); // a start-up send, if any, is out
    sent.clear();
    QVERIFY(WindowInput::click(card));
    QVERIFY(sent.wait(5000));
    const HeadsetProtocol::EQData eq = m_sim->headset().eq();
    QCOMPARE(int(eq.index), 7);
    QCOMPARE(int(eq.bandCount), 10);
    QCOMPARE(eq.frequencies, (QList<quint16>{32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000}));
    QCOMPARE(eq.gains, (QList<qint16>{-350, -250, -150, -50, 50, 150, 250, 350, 450, 550}));
    QCOMPARE(eq.qValues, QList<quint16>(10, 70));
    QCOMPARE(eq.filterTypes, QList<quint8>(10, 1));
    QCOMPARE(int(eq.totalGain), -20);
    QCOMPARE(m_window->confirmedEqSource(), EQActiveProfileCoordinator::OfficialBasic);
    QCOMPARE(m_window->confirmedEqId(), QStringLiteral("m7"));

    m_sim->headset().notifyEq();
    QTest::qWait(300);
    QCOMPARE(bar->coordinator()->source(), EQActiveProfileCoordinator::OfficialBasic);
    QCOMPARE(bar->coordinator()->activeId(), QStringLiteral("m7"));
    QVERIFY(card->isChecked());
}

// The language chosen on the settings page also reaches the device page:
// the device card, the equalizer tabs and the title bar.
void TestMainWindow::languageSwitchRetranslatesDevicePage()
{
    openDevicePage();
    m_window->onAudioSubItemClicked(1);
    EquipmentContentsBar *bar = m_window->contentsBar();
    QLabel *status = m_window->settingsBar()->deviceCard()->deviceInfo()->statusLabel();
    QCOMPARE(status->text(), QStringLiteral("2.4G 已连接"));
    QCOMPARE(bar->tabGroup()->button(0)->text(), QStringLiteral("音乐预设"));
    m_window->onApplicationLanguageChosen(QStringLiteral("en_US"));
    QTRY_COMPARE(loadSavedLocale(), QStringLiteral("en_US"));
    QTRY_COMPARE(status->text(), QStringLiteral("2.4G Connected"));
    QCOMPARE(bar->tabGroup()->button(0)->text(), QStringLiteral("Music"));
    QCOMPARE(bar->tabGroup()->button(3)->text(), QStringLiteral("Custom"));
    QCOMPARE(m_window->titleBar()->loginText(), QStringLiteral("Log In"));
    // The longer English status is shown whole on the device card.
    QTRY_VERIFY(status->width() >= status->sizeHint().width());
    saveGrab(m_window.get(), QStringLiteral("eq_music_en_US"));
    m_window->onApplicationLanguageChosen(QStringLiteral("zh_CN"));
    QTRY_COMPARE(status->text(), QStringLiteral("2.4G 已连接"));
    QCOMPARE(bar->tabGroup()->button(0)->text(), QStringLiteral("音乐预设"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
