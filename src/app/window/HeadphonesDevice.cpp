/*
 * Builds the main window and joins its pages to the headset, account and firmware services.
 * Construction runs in a fixed order: the frame with the boot screen and empty page slots, then
 * the services, then the signal wiring. The remaining pages are built in small steps from a timer,
 * or all at once when something asks for one of them. Until then, what the services report is kept
 * in members, and wireDeferredPages() hands it to the finished pages. After that, page signals
 * become requests to the services, and the services' answers update the members and pages.
 */
#include "app/window/HeadphonesDevice.h"
#include "ota/ui/PendingReceiverProbe.h"

#include <QThread>

#include "account/profile/CustomUserProfilePage.h"
#include "account/profile/UserAccountMenuPopup.h"
#include "api/LoginController.h"
#include "ota/ui/LegacyRecoveryDialog.h" // completes the coordinator header
#include "ota/ui/LegacyFirmwareRecoveryCoordinator.h"
#include "ota/ui/ManualFirmwareOtaCoordinator.h"
#include "app/devicepage/EquipmentContentsBar.h"
#include "app/devicepage/EquipmentSettingsBar.h"
#include "app/preferences/StartupPreferences.h"
#include "ui/scaling/PopupScaleFilter.h"
#include "ui/scaling/UiScale.h"
#include "ui/scaling/UiScaleHost.h"
#include "app/screens/CustomBootScreen.h"
#include "app/screens/CustomDeviceConnection.h"
#include "app/settings/CustomSettingsForm.h"
#include "app/titlebar/CustomTitleBar.h"
#include "app/window/BackgroundPicture.h"
#include "ui/scaling/UiScaleHost.h"
#include "app/window/GlobalBackgroundWidget.h"
#include "ui/widgets/CloudToast.h"
#include "platform/LogindShutdownInhibitor.h"
#include "platform/MonotonicClock.h"
#include "platform/SettingsStore.h"
#include "api/EqApi.h"
#include "api/FirmwareApi.h"
#include "eq/ui/custom/EQCustomContent.h"
#include "eq/ui/official/EqPresetCardPanel.h" // completes the page header
#include "eq/ui/official/EQOfficialPresetContent.h"
#include "pages/WindowsAudioController.h"
#include "pages/microphone/MicrophoneConfigurationContent.h"
#include "pages/more/MoreSettingsContent.h"
#include "pages/surround/VirtualSurroundContent.h"
#include "protocol/HidProtocolService.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QAudioDevice>
#include <QScreen>

#include <algorithm>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

HeadphonesDevice::HeadphonesDevice(QWidget *parent)
    : HeadphonesDevice(HeadphonesDeviceSetup{}, parent)
{
}

// The picture starts decoding in the initializer list, before construct() makes any widget, so the
// worker runs while the widgets are built. A clock given in the setup is borrowed; without one the
// system clock is used.
HeadphonesDevice::HeadphonesDevice(const HeadphonesDeviceSetup &setup, QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags())
    , m_setup(setup)
    , m_clock(setup.clock ? setup.clock : &Platform::MonotonicClock::system())
    , m_backgroundPicture(std::make_unique<BackgroundPicture>(QStringLiteral(":/images/background.png")))
{
    construct(setup);
}

HeadphonesDevice::~HeadphonesDevice()
{
    // Never waited for: it stops between devices and ends on its own.
    if (m_pendingReceiverProbe)
        m_pendingReceiverProbe->cancel();
    // The body of the destructor runs before QWidget deletes the children, so the host still
    // exists here. This undoes the registration made in buildUi().
    unregisterUiScaleHost(m_scaleHost);
}

void HeadphonesDevice::construct(const HeadphonesDeviceSetup &setup)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_MouseTracking);
    const QColor background(20, 21, 35);
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, background);
    setPalette(pal);
    setAutoFillBackground(true);
    setObjectName(QStringLiteral("HeadphonesDeviceWindow"));
    // The object name in the selector keeps the rule to this window, so child widgets do not pick
    // up the colour. QColor(20, 21, 35) becomes "#141523" here, the same colour as the palette
    // brush above.
    setStyleSheet(QStringLiteral("QMainWindow#HeadphonesDeviceWindow { background-color: %1; }").arg(background.name()));
    setMinimumSize(1280, 720);
    updateMaximumSize();
    connect(qApp, &QGuiApplication::screenAdded, this, &HeadphonesDevice::updateMaximumSize);
    connect(qApp, &QGuiApplication::screenRemoved, this, &HeadphonesDevice::updateMaximumSize);

    // Must come before the services: while m_hidService is null, buildNextDeferredStep() refuses
    // to build, so nothing in buildUi() can start pages whose wiring would lack a service.
    buildUi();

    m_loginController = new LoginController(this, setup.protection);
    m_hidService = new HidProtocolService(setup.hid, this);
    // Both coordinators are handed m_hidService, and the second one also the login controller's
    // firmware API, so those two objects have to be made first.
    m_recoveryCoordinator = new OtaModule::LegacyFirmwareRecoveryCoordinator(m_hidService, this);
    m_recoveryCoordinator->setRecoveryEnabled(false); // never offers a recovery
    // An inhibitor from the setup is borrowed and stays its giver's to delete. Otherwise the
    // window makes its own and m_ownShutdownInhibitor owns it. Other code uses the plain pointer
    // and need not know which case holds.
    if (setup.shutdownInhibitor) {
        m_shutdownInhibitor = setup.shutdownInhibitor;
    } else {
        m_ownShutdownInhibitor = std::make_unique<Platform::LogindShutdownInhibitor>();
        m_shutdownInhibitor = m_ownShutdownInhibitor.get();
    }
    m_otaCoordinator = new OtaModule::ManualFirmwareOtaCoordinator(m_hidService, m_loginController->firmwareApi(), this, this);
    connect(m_otaCoordinator, &OtaModule::ManualFirmwareOtaCoordinator::upgradeFinished, this,
            [this](bool success, const QString &, OtaModule::ManualFirmwareOtaCoordinator::Target target) {
                onManualOtaFinished(success, int(target));
            });

    wireSignals();
    setupRemoteUpdater();
    showLastInstallReceipt();

    m_updatePostponed = false;
    clearUpdateMarks();
    // This holds for the whole application: closing or hiding the last window no longer ends the
    // event loop, so an exit has to be asked for explicitly.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_exitOnClose = loadExitOnClose();

    resize(1280, 720);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // QRect::center() rounds down on even sizes: centring by it puts the
        // window a pixel up and left, off the screen when it just fits.
        const QRect available = screen->availableGeometry();
        // On a 1920 x 1040 area the room is 640 x 320 and the window goes to (320, 160) from the
        // area's corner. On an area 700 high the room is -20, and the max turns the offset of -10
        // into 0, so the title bar stays on the screen.
        const QSize room = available.size() - size();
        move(available.topLeft() + QPoint(std::max(0, room.width() / 2), std::max(0, room.height() / 2)));
    } else {
        move(0, 0);
    }
    // Taken after the move, so it records the centred place and not the default one.
    m_normalGeometry = geometry();
    connect(m_hidService, &HidProtocolService::logMessage, this, [](const QString &) {});
}

void HeadphonesDevice::buildUi()
{
    // No painting until the whole frame stands; the matching call near the end of this method must
    // be reached, or the window stays blank.
    setUpdatesEnabled(false);
    m_centralWidget = new QWidget(this);
    m_centralWidget->setObjectName(QStringLiteral("centralWidget"));
    m_centralWidget->setAttribute(Qt::WA_MouseTracking);
    m_centralWidget->setAttribute(Qt::WA_NoSystemBackground);
    m_centralWidget->setAutoFillBackground(false);
    m_centralWidget->setStyleSheet(
        QStringLiteral("QWidget#centralWidget { background-color: transparent; }"
                       "QWidget#centralWidget[framelessMaximized=\"false\"] { border: 1px solid %1; border-radius: %2px; }"
                       "QWidget#centralWidget[framelessMaximized=\"true\"] { border: none; border-radius: 0px; }")
            .arg(QStringLiteral("#555555"))
            .arg(4));
    // The style sheet's border rules select on this property. A style sheet is not evaluated again
    // when a dynamic property changes, so the unpolish and polish pair is needed after setting it.
    m_centralWidget->setProperty("framelessMaximized", false);
    m_centralWidget->style()->unpolish(m_centralWidget);
    m_centralWidget->style()->polish(m_centralWidget);
    setCentralWidget(m_centralWidget);

    // Kept out of the layout so that it can lie under the scale host across the full central
    // widget; layoutBackgroundWidget() sets its geometry by hand. It ignores the mouse, and it
    // fills its whole rectangle, which is what WA_OpaquePaintEvent promises.
    m_backgroundWidget = new GlobalBackgroundWidget(m_centralWidget);
    m_backgroundWidget->setAttribute(Qt::WA_NoSystemBackground);
    m_backgroundWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backgroundWidget->setAttribute(Qt::WA_OpaquePaintEvent);
    m_backgroundWidget->setAutoFillBackground(false);

    auto *central = new QVBoxLayout(m_centralWidget);
    central->setContentsMargins(0, 0, 0, 0);
    central->setSpacing(0);
    central->setAlignment(Qt::AlignTop);

    m_scaleHost = new UiScaleHost(m_centralWidget);
    // The title bar and the pages are laid out in these units, whatever the real window size. It
    // equals the window's minimum size and the design size given to the backgrounds.
    m_scaleHost->setDesignSize(QSize(1280, 720));
    QWidget *canvas = m_scaleHost->designCanvas();
    auto *canvasLayout = new QVBoxLayout(canvas);
    canvasLayout->setContentsMargins(0, 0, 0, 0);
    canvasLayout->setSpacing(0);
    m_titleBar = new CustomTitleBar(canvas);
    m_pageStack = new QStackedWidget(canvas);
    m_pageStack->setAttribute(Qt::WA_MouseTracking);
    m_pageStack->setAttribute(Qt::WA_NoSystemBackground);
    m_pageStack->setAutoFillBackground(false);
    m_pageStack->setStyleSheet(QStringLiteral("QStackedWidget { background: transparent; }"));
    canvasLayout->addWidget(m_titleBar, 0);
    // The stretch of 1 gives the pages all the height the bar leaves: 720 - 64 = 656 design units.
    canvasLayout->addWidget(m_pageStack, 1);

    registerUiScaleHost(m_scaleHost, canvas, m_pageStack);
    installPopupScaleFilter();
    connect(m_scaleHost, &UiScaleHost::scaleFactorChanged, this, &HeadphonesDevice::onScaleFactorChanged);

    m_bootScreen = new CustomBootScreen(m_pageStack);
    m_pageStack->addWidget(m_bootScreen);
    // Only the boot screen is in the first frame: the other pages are built
    // after it (ensureDeferredPages), each into the place it keeps in the
    // stack from the start, so the indexes hold.
    m_connectionSlot = addPageSlot(QBoxLayout::TopToBottom);
    // The order of these calls fixes each page's index in the stack, and the page constants used
    // with currentIndex() depend on it.
    m_settingsSlot = addPageSlot(QBoxLayout::TopToBottom);
    m_devicePage = addPageSlot(QBoxLayout::LeftToRight);
    m_profileSlot = addPageSlot(QBoxLayout::TopToBottom);
    // A switch to a page that is still an empty slot builds everything that is left before the
    // user sees it. The boot page is exempt because it exists already, which keeps the start
    // quick.
    connect(m_pageStack, &QStackedWidget::currentChanged, this, [this](int index) {
        if (index != BootPage)
            ensureDeferredPages();
    });

    central->addWidget(m_scaleHost, 1);
    m_pageStack->setCurrentIndex(BootPage);

    // Endpoints supplied in the setup take the place of the sound server, so no watch on it is
    // made.
    if (!m_setup.audioEndpoints) {
        // The sound server connection is made without waiting and follows the
        // server: the headset's endpoint is looked for again whenever the
        // server's endpoints change, it comes late or comes back.
        m_endpointWatch = new WindowsAudioController(this);
        connect(m_endpointWatch, &WindowsAudioController::availabilityChanged, this,
                &HeadphonesDevice::refreshTargetAudioEndpoint);
        connect(m_endpointWatch, &WindowsAudioController::endpointsChanged, this,
                &HeadphonesDevice::refreshTargetAudioEndpoint);
    }
    // One look right away, with or without a watch; later looks come from the two signals above.
    refreshTargetAudioEndpoint();

    layoutBackgroundWidget();
    m_scaleHost->updateScale();
    // The boot page is current, so this is the first ask for the shared picture, and it waits here
    // if the worker has not finished decoding.
    updateBackgrounds();
    canvas->installEventFilter(this);
    m_scaleHost->viewport()->installEventFilter(this);
    setUpdatesEnabled(true);
    // Runs once the event loop turns, by which time the constructor has returned and the services
    // exist.
    QTimer::singleShot(0, this, &HeadphonesDevice::buildDeferredPagesWhenIdle);
}

// Makes an empty page whose layout has no margins or spacing, so the widget added later fills it
// exactly. The stack owns the slot and the slot owns its layout.
QWidget *HeadphonesDevice::addPageSlot(QBoxLayout::Direction direction)
{
    auto *slot = new QWidget(m_pageStack);
    auto *layout = new QBoxLayout(direction, slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pageStack->addWidget(slot);
    return slot;
}

// A window on screen builds its other pages right after its first frame
// (the viewport's paint calls this again then); one that is not shown, at
// the first idle turn. One step a turn, so the window keeps answering
// while they are built.
void HeadphonesDevice::buildDeferredPagesWhenIdle()
{
    if (m_shuttingDown || (isVisible() && !m_firstPainted))
        return;
    if (!m_deferredStepTimer) {
        m_deferredStepTimer = new QTimer(this);
        m_deferredStepTimer->setSingleShot(true);
        m_deferredStepTimer->setInterval(0);
        // The handler starts the timer again only while steps remain, so it falls idle after the
        // last one. If ensureDeferredPages() has finished the work in the meantime, the next
        // timeout finds nothing to do and stops as well.
        connect(m_deferredStepTimer, &QTimer::timeout, this, [this] {
            if (!m_shuttingDown && buildNextDeferredStep())
                m_deferredStepTimer->start();
        });
    }
    if (!m_deferredStepTimer->isActive())
        m_deferredStepTimer->start();
}

// Finishes the build in one go, from whichever step the timer has reached. Before the services
// exist it returns at once and the page members stay null.
void HeadphonesDevice::ensureDeferredPages()
{
    while (buildNextDeferredStep()) {
    }
}

// True while steps remain.
bool HeadphonesDevice::buildNextDeferredStep()
{
    // Their wiring needs the services, which the constructor makes after buildUi.
    if (m_connectionScreen || !m_hidService)
        return false;
    // Unfinished pages are kept here and not in the page members. Code that tests
    // m_connectionScreen therefore sees either no deferred page or the complete set.
    PendingPages &pending = m_pendingPages;
    // Each case builds one piece and falls out to the increment below. Step 3 is the exception: it
    // returns without counting up while the contents bar has parts left, so if buildNextPart()
    // gives true, true, false, it takes three calls. The default case publishes the pages and ends
    // the build.
    switch (pending.step) {
    case 0:
        pending.connection = new CustomDeviceConnection(m_connectionSlot);
        m_connectionSlot->layout()->addWidget(pending.connection);
        pending.connection->setConnected(false);
        break;
    case 1:
        pending.settings = new CustomSettingsForm(m_settingsSlot);
        pending.settings->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_settingsSlot->layout()->addWidget(pending.settings);
        break;
    case 2: {
        // The cast holds because addPageSlot() makes a QBoxLayout; this slot was made left to
        // right, so the bar comes before the contents.
        auto *row = static_cast<QBoxLayout *>(m_devicePage->layout());
        pending.settingsBar = new EquipmentSettingsBar(m_devicePage);
        // The 200 is repeated in GlobalBackgroundWidget, which continues the sidebar's colour
        // below the canvas. At the design width of 1280 the contents get the other 1080.
        pending.settingsBar->setFixedWidth(200);
        pending.contents = new EquipmentContentsBar(m_devicePage, true);
        row->addWidget(pending.settingsBar, 0);
        row->addWidget(pending.contents, 1);
        break;
    }
    case 3:
        if (pending.contents->buildNextPart())
            return true;
        break;
    case 4:
        pending.profile = new CustomUserProfilePage(m_profileSlot);
        m_profileSlot->layout()->addWidget(pending.profile);
        break;
    default:
        // A set m_connectionScreen marks the build as done. It has to be set before
        // wireDeferredPages() runs, since a page accessor called from there would otherwise enter
        // this method again and start a second set of pages.
        m_connectionScreen = pending.connection;
        m_settingsPage = pending.settings;
        m_settingsBar = pending.settingsBar;
        m_contentsBar = pending.contents;
        m_profilePage = pending.profile;
        pending = PendingPages();
        // The current page may be one of the slots already.
        for (QWidget *page : {static_cast<QWidget *>(m_connectionScreen), static_cast<QWidget *>(m_settingsPage),
                              static_cast<QWidget *>(m_settingsBar), static_cast<QWidget *>(m_contentsBar),
                              static_cast<QWidget *>(m_profilePage)})
            page->show();
        wireDeferredPages();
        return false;
    }
    ++pending.step;
    return true;
}

// The five page accessors build on demand: the first call may construct all remaining pages before
// it returns, which is why they cast away const. They return null if asked before the services
// exist, so callers check the result.
CustomDeviceConnection *HeadphonesDevice::connectionScreen() const
{
    const_cast<HeadphonesDevice *>(this)->ensureDeferredPages();
    return m_connectionScreen;
}

CustomSettingsForm *HeadphonesDevice::settingsPage() const
{
    const_cast<HeadphonesDevice *>(this)->ensureDeferredPages();
    return m_settingsPage;
}

EquipmentSettingsBar *HeadphonesDevice::settingsBar() const
{
    const_cast<HeadphonesDevice *>(this)->ensureDeferredPages();
    return m_settingsBar;
}

EquipmentContentsBar *HeadphonesDevice::contentsBar() const
{
    const_cast<HeadphonesDevice *>(this)->ensureDeferredPages();
    return m_contentsBar;
}

CustomUserProfilePage *HeadphonesDevice::profilePage() const
{
    const_cast<HeadphonesDevice *>(this)->ensureDeferredPages();
    return m_profilePage;
}

// Connects what exists from the start: the title bar, the page stack and the services. Connections
// that involve a deferred page belong in wireDeferredPages(), because the page pointers are still
// null here.
void HeadphonesDevice::wireSignals()
{
    applyDeviceModelAssets();
    if (m_hidService)
        wireHidService();
    connect(m_titleBar, &CustomTitleBar::minimizeClicked, this, &HeadphonesDevice::on_minimizeClicked);
    connect(m_titleBar, &CustomTitleBar::maximizeClicked, this, &HeadphonesDevice::on_maximizeClicked);
    connect(m_titleBar, &CustomTitleBar::closeClicked, this, &HeadphonesDevice::on_closeClicked);
    connect(m_titleBar, &CustomTitleBar::loginClicked, this, &HeadphonesDevice::on_loginClicked);
    connect(m_titleBar, &CustomTitleBar::settingClicked, this, &HeadphonesDevice::on_settingClicked);
    connect(m_titleBar, &CustomTitleBar::returnClicked, this, &HeadphonesDevice::on_returnClicked);
    connect(m_titleBar, &CustomTitleBar::blankAreaDoubleClicked, this, &HeadphonesDevice::toggleWindowState);
    // Qt calls slots in the order they were connected, and buildUi() connected the page build to
    // this signal first. On a switch to the connection page the screen therefore exists by the
    // time its background is set.
    connect(m_pageStack, &QStackedWidget::currentChanged, this, &HeadphonesDevice::updateBackgrounds);

    connect(m_loginController, &LoginController::loginSucceededUpdateUI, this,
            &HeadphonesDevice::onLoginSucceededUpdateUI);
    connect(m_loginController, &LoginController::guestModeEntered, this, &HeadphonesDevice::onGuestModeEntered);
    connect(m_loginController, &LoginController::loggedOut, this, &HeadphonesDevice::onLoggedOut);
    connect(m_loginController, &LoginController::needReLogin, this, &HeadphonesDevice::onNeedReLogin);
    connect(m_loginController, &LoginController::profileSyncFromServerFailed, this,
            &HeadphonesDevice::onProfileSyncFromServerFailed);
    connect(m_loginController, &LoginController::sessionExpiredToastRequested, this,
            &HeadphonesDevice::onSessionExpiredToast);
    connect(m_loginController, &LoginController::passwordResetSucceededWhileLoggedIn, this,
            [this] { showSuccessToast(tr("密码已重置"), 1000); });
    // A login that could not be stored protected holds for this run only: say so.
    connect(m_loginController, &LoginController::sessionNotRemembered, this,
            [this](const QString &message) { showInfoToast(message, 3000); });
    // The store tells a failed save once; the settings stay in memory.
    connect(&Platform::SettingsStore::global(), &Platform::SettingsStore::saveFailed, this,
            [this] { showToast(tr("设置保存失败，请检查磁盘空间和文件夹权限"), 3000); });

    if (EarphoneApi::FirmwareApi *firmware = m_loginController->firmwareApi()) {
        connect(firmware, &EarphoneApi::FirmwareApi::pcFirmwareInfoReceived, this,
                &HeadphonesDevice::onPcFirmwareInfoReceived);
        connect(firmware, &EarphoneApi::FirmwareApi::pcFirmwareInfoFailed, this,
                &HeadphonesDevice::onPcFirmwareInfoFailed);
    }
}

// The deferred pages' part of the wiring, in the order of the whole table,
// made once they exist. What the window learnt before then is handed to
// them at the end.
void HeadphonesDevice::wireDeferredPages()
{
    MicrophoneConfigurationContent *microphone = m_contentsBar->microphonePage();
    if (m_hidService && microphone) {
        connect(microphone, &MicrophoneConfigurationContent::noiseReductionChangeRequested, this,
                &HeadphonesDevice::onNoiseReductionChangeRequested);
        // The switch follows the headset's confirmation, and the busy mark set for the request is
        // lifted with it.
        connect(m_hidService, &HidProtocolService::micDenoisingSetSucceeded, this, [this, microphone](bool enabled) {
            if (m_shuttingDown)
                return;
            microphone->setNoiseReductionChecked(enabled);
            microphone->setNoiseReductionBusy(false);
        });
        // A state report is not the answer to a request, so it moves the switch but leaves the
        // busy mark alone.
        connect(m_hidService, &HidProtocolService::micDenoisingStateChanged, this, [this, microphone](bool enabled) {
            if (!m_shuttingDown)
                microphone->setNoiseReductionChecked(enabled);
        });
        connect(m_hidService, &HidProtocolService::micDenoisingSetFailed, this,
                [this, microphone](bool requested, const QString &) {
                    if (m_shuttingDown)
                        return;
                    // A refused change puts the switch back: a failed request for true shows false
                    // again.
                    microphone->setNoiseReductionChecked(!requested);
                    microphone->setNoiseReductionBusy(false);
                });
    }

    connect(m_profilePage, &CustomUserProfilePage::logoutRequested, this, [this] {
        if (m_loginController)
            m_loginController->logout();
    });
    connect(m_profilePage, &CustomUserProfilePage::editNickNameRequested, this, &HeadphonesDevice::onEditNicknameRequested);
    connect(m_profilePage, &CustomUserProfilePage::editAvatarRequested, this, &HeadphonesDevice::onEditAvatarRequested);
    connect(m_profilePage, &CustomUserProfilePage::modifyPasswordRequested, this,
            &HeadphonesDevice::onModifyPasswordRequested);
    connect(m_profilePage, &CustomUserProfilePage::modifyEmailRequested, this, &HeadphonesDevice::onModifyEmailRequested);
    connect(m_profilePage, &CustomUserProfilePage::modifyPhoneRequested, this, &HeadphonesDevice::onModifyPhoneRequested);
    // Refreshes the profile on each visit while logged in. Visits made before this connection
    // existed are covered by the refresh at the end of this method.
    connect(m_pageStack, &QStackedWidget::currentChanged, this, [this](int index) {
        if (index == ProfilePage && m_loginController && m_loginController->isLoggedIn())
            refreshProfilePage();
    });
    // Queued, so the settings form has returned from its own signal before the language handling
    // runs.
    connect(m_settingsPage, &CustomSettingsForm::languageChanged, this,
            &HeadphonesDevice::onApplicationLanguageChosen, Qt::QueuedConnection);
    connect(m_settingsPage, &CustomSettingsForm::autoStartChanged, this, &HeadphonesDevice::onStartupSettingsChanged);
    connect(m_settingsPage, &CustomSettingsForm::minimizeOnStartChanged, this,
            &HeadphonesDevice::onStartupSettingsChanged);
    connect(m_settingsPage, &CustomSettingsForm::closeBehaviorPreferenceChanged, this,
            &HeadphonesDevice::onCloseBehaviorPreferenceChanged);
    connect(m_settingsPage, &CustomSettingsForm::checkForUpdates, this, &HeadphonesDevice::startManualUpdateCheck);
    connect(m_connectionScreen, &CustomDeviceConnection::backgroundClicked, this, &HeadphonesDevice::openDevicePage);

    wireNetworkServices();
    if (EQActiveProfileCoordinator *coordinator = m_contentsBar->coordinator()) {
        connect(coordinator, &EQActiveProfileCoordinator::activeSelectionChanged, this,
                &HeadphonesDevice::onActiveEqSelectionChanged);
        sendInitialEq();
    }
    if (EQCustomContent *custom = m_contentsBar->headsetEqualizer()) {
        // A negative index names no slot and is ignored. Slot 3 is passed on as the key "3"
        // together with its payload, and resendEqIfActive() decides whether the headset needs it.
        connect(custom, &EQCustomContent::customPresetEdited, this, [this](int sortIndex) {
            if (sortIndex >= 0)
                resendEqIfActive(EQActiveProfileCoordinator::Custom, QString::number(sortIndex),
                                 customSlotPayload(sortIndex));
        });
        connect(custom, &EQCustomContent::customPresetImported, this, &HeadphonesDevice::onCustomPresetImported);
    }
    if (MoreSettingsContent *more = m_contentsBar->moreSettingsPage()) {
        connect(more, &MoreSettingsContent::deviceNameChanged, this, &HeadphonesDevice::requestDeviceRename);
        connect(more, &MoreSettingsContent::promptToneVolumeChanged, this,
                &HeadphonesDevice::onPromptToneVolumeChanged);
        connect(more, &MoreSettingsContent::restoreFactoryRequested, this,
                &HeadphonesDevice::onRestoreFactoryRequested);
        // The two upgrade signals share one method: 0 asks for the headphones and 1 for the
        // receiver.
        connect(more, &MoreSettingsContent::headphoneOtaUpgradeRequested, this, [this] { requestFirmwareUpgrade(0); });
        connect(more, &MoreSettingsContent::receiverOtaUpgradeRequested, this, [this] { requestFirmwareUpgrade(1); });
    }
    if (VirtualSurroundContent *surround = m_contentsBar->surroundPage()) {
        connect(surround, &VirtualSurroundContent::featureEnabledChanged, this,
                &HeadphonesDevice::onSurroundFeatureChanged);
        connect(surround, &VirtualSurroundContent::roomSizeIndexChanged, this,
                &HeadphonesDevice::onSurroundRoomSizeChanged);
    }

    connect(m_settingsBar, &EquipmentSettingsBar::audioSubItemClicked, this, &HeadphonesDevice::onAudioSubItemClicked);
    connect(m_settingsBar, &EquipmentSettingsBar::microphoneSubItemClicked, this,
            &HeadphonesDevice::onMicrophoneSubItemClicked);
    connect(m_settingsBar, &EquipmentSettingsBar::lightingClicked, this, &HeadphonesDevice::onLightingClicked);
    connect(m_settingsBar, &EquipmentSettingsBar::moreSettingsClicked, this, &HeadphonesDevice::onMoreSettingsClicked);

    // Called in wireSignals() too, but the deferred pages did not exist then.
    applyDeviceModelAssets();
    refreshMoreSettingsPage();
    if (!m_headsetName.isEmpty())
        m_settingsBar->setDeviceName(m_headsetName);
    // A negative value means that no level has been reported yet, so a real 0 percent is still
    // shown.
    if (m_batteryPercent >= 0)
        m_settingsBar->setBatteryLevel(m_batteryPercent);
    if (m_surroundReported)
        showSurroundOnPage();
    // A fresh screen shows no name or battery yet.
    m_shownName.clear();
    m_shownBattery = -1;
    refreshConnectionScreen();
    // Earlier calls skipped the connection screen because it was null; this one gives it the
    // picture if its page is current.
    updateBackgrounds();
    refreshProfilePage();
}

// Routes the headset's reports and the outcomes of requests to it. Most requests have a succeeded
// and a failed signal, and both need handling so that a pending change is settled either way. The
// inline handlers that touch state directly return early during shutdown.
void HeadphonesDevice::wireHidService()
{
    HidProtocolService *s = m_hidService;
    connect(s, &HidProtocolService::eqSendSucceeded, this, &HeadphonesDevice::onEqSendSucceeded);
    connect(s, &HidProtocolService::eqSendFailed, this, &HeadphonesDevice::onEqSendFailed);
    connect(s, &HidProtocolService::targetDevicePresentChanged, this, &HeadphonesDevice::onTargetDevicePresentChanged);
    connect(s, &HidProtocolService::protocolValidatedChanged, this, &HeadphonesDevice::onProtocolValidatedChanged);
    connect(s, &HidProtocolService::headsetLinkChanged, this, &HeadphonesDevice::onHeadsetLinkChanged);
    connect(s, &HidProtocolService::headsetNameChanged, this, &HeadphonesDevice::onHeadsetNameChanged);
    connect(s, &HidProtocolService::deviceNameSetSucceeded, this, &HeadphonesDevice::onDeviceNameSetSucceeded);
    connect(s, &HidProtocolService::deviceNameSetFailed, this, &HeadphonesDevice::onDeviceNameSetFailed);
    connect(s, &HidProtocolService::factoryResetSucceeded, this, &HeadphonesDevice::onFactoryResetSucceeded);
    connect(s, &HidProtocolService::factoryResetFailed, this, [this](const QString &) {
        if (m_shuttingDown)
            return;
        m_factoryResetPending = false;
        // A reset answered too late may still have run: what the headset
        // holds now is asked for.
        m_resetOutcomeUnknown = true;
        askHeadsetEq();
        // The queried types travel as one byte array, begun empty so that each + appends to it.
        // The equalizer is asked for separately in the line above.
        m_hidService->queryBasicInfoTypes(QByteArray() + kNameInfo + kToneInfo + kSurroundInfo);
    });
    connect(s, &HidProtocolService::headsetEqReported, this, &HeadphonesDevice::onHeadsetEqReported);
    connect(s, &HidProtocolService::headsetBatteryChanged, this, &HeadphonesDevice::onHeadsetBatteryChanged);
    connect(s, &HidProtocolService::headsetToneVolumeChanged, this, &HeadphonesDevice::onToneVolumeReported);
    connect(s, &HidProtocolService::toneVolumeSetSucceeded, this, [this](int level) {
        if (m_shuttingDown)
            return;
        // The confirmed level becomes the current one, and -1 in the requested and previous levels
        // says that no change is under way and nothing is left to restore.
        m_toneLevel = level;
        m_tonePending = false;
        m_requestedToneLevel = -1;
        m_previousToneLevel = -1;
        refreshMoreSettingsPage();
    });
    connect(s, &HidProtocolService::toneVolumeSetFailed, this,
            [this](int level, const QString &) { onToneVolumeSetFailed(level); });
    connect(s, &HidProtocolService::firmwareInfoChanged, this, &HeadphonesDevice::onFirmwareInfoChanged);
    connect(s, &HidProtocolService::surroundSoundConfigChanged, this, &HeadphonesDevice::onSurroundSoundConfigChanged);
    connect(s, &HidProtocolService::surroundSoundSetSucceeded, this, &HeadphonesDevice::onSurroundSoundSetSucceeded);
    connect(s, &HidProtocolService::surroundSoundSetFailed, this, &HeadphonesDevice::onSurroundSoundSetFailed);
}

// Needed again after each scale change, since no layout manages this widget. Passing the same host
// again costs nothing because setScaleHost() returns early; the explicit update() is what makes it
// repaint. lower() keeps it beneath the scale host.
void HeadphonesDevice::layoutBackgroundWidget()
{
    if (!m_backgroundWidget || !m_centralWidget)
        return;
    m_backgroundWidget->setGeometry(m_centralWidget->rect());
    m_backgroundWidget->setScaleHost(m_scaleHost);
    m_backgroundWidget->lower();
    m_backgroundWidget->update();
}

// Gives the title bar and the current screen the same picture and design size, so that their
// slices join without a seam. On the connection page, for example, the bar and the connection
// screen are enabled and the boot screen is switched off. Other pages pass a null pixmap to all of
// them. The null checks matter because this also runs before the connection screen is built.
void HeadphonesDevice::updateBackgrounds()
{
    if (!m_pageStack)
        return;
    const int current = m_pageStack->currentIndex();
    const bool shared = current == BootPage || current == ConnectionPage;
    static const QSize design(1280, 720);
    const QPixmap picture = shared ? m_backgroundPicture->pixmap() : QPixmap();
    if (m_titleBar)
        m_titleBar->setBackground(shared, picture, design);
    if (m_bootScreen)
        m_bootScreen->setBackground(current == BootPage, picture, design);
    if (m_connectionScreen)
        m_connectionScreen->setBackground(current == ConnectionPage, picture, design);
}

void HeadphonesDevice::onScaleFactorChanged()
{
    layoutBackgroundWidget();
    updateBackgrounds();
    // A hidden menu is left where it is.
    if (m_accountMenu && m_accountMenu->isVisible())
        m_accountMenu->reposition();
}

// Maps the sidebar's audio entries to pages; an unknown index leaves the current page in place.
void HeadphonesDevice::onAudioSubItemClicked(int index)
{
    EquipmentContentsBar *bar = contentsBar();
    if (!bar)
        return;
    switch (index) {
    case 0:
        bar->showPage(EquipmentContentsBar::HeadphonePage);
        break;
    case 1:
        // Comes before the page is shown, so the equalizer opens with the present device's id, on
        // its first tab.
        pushDevicePidToPages();
        bar->showPage(EquipmentContentsBar::EqualizerPage);
        bar->showEqTab(0);
        break;
    case 2:
        bar->showPage(EquipmentContentsBar::SurroundPage);
        if (VirtualSurroundContent *surround = bar->surroundPage()) {
            surround->setOuterImage(QStringLiteral(":/svgs/surround.svg"));
            surround->setMiddleImage(QStringLiteral(":/images/surround_middle.png"));
            surround->setInnerImage(QStringLiteral(":/images/surround_inner.png"));
        }
        break;
    default:
        break;
    }
}

void HeadphonesDevice::onMicrophoneSubItemClicked(int index)
{
    EquipmentContentsBar *bar = contentsBar();
    if (!bar)
        return;
    bar->showPage(EquipmentContentsBar::MicrophonePage);
    // Index 1 picks the second sub-page; any other index passes false and picks the first.
    if (MicrophoneConfigurationContent *microphone = bar->microphonePage())
        microphone->showSubPage(index == 1);
}

void HeadphonesDevice::onLightingClicked()
{
    if (EquipmentContentsBar *bar = contentsBar())
        bar->showPage(EquipmentContentsBar::LightingPage);
}

void HeadphonesDevice::onMoreSettingsClicked()
{
    EquipmentContentsBar *bar = contentsBar();
    if (!bar)
        return;
    // Refreshed before it is shown, so the page does not open with old values.
    refreshMoreSettingsPage();
    bar->showPage(EquipmentContentsBar::MorePage);
}

// Toasts go through the device area's page toast; without it, a tool tip
// over the window while it is visible.
void HeadphonesDevice::showToastOfKind(int kind, const QString &text, int durationMs)
{
    // Text that is blank after trimming shows nothing, so callers may pass a message on without
    // checking it.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // Asking for the bar can build all deferred pages on the spot, so the first toast may take
    // longer than later ones.
    if (EquipmentContentsBar *bar = contentsBar()) {
        if (kind == CloudToast::Fail)
            bar->showFailToast(trimmed, durationMs);
        else if (kind == CloudToast::Success)
            bar->showSuccessToast(trimmed, durationMs);
        else
            bar->showInfoToast(trimmed, durationMs);
    } else if (isVisible()) {
        // In the tool tip a failure stays for its own time but at least a second: 500 becomes 1000
        // and 3000 stays 3000. Other kinds get 1000 whatever was asked.
        const int shown = kind == CloudToast::Fail ? std::max(durationMs, 1000) : 1000;
        // A tool tip reads markup; the text may be the service's.
        QToolTip::showText(mapToGlobal(rect().center()), Qt::convertFromPlainText(trimmed), this, QRect(), shown);
    }
}

// The plain name is the failure kind; success and information have their own methods below.
void HeadphonesDevice::showToast(const QString &text, int durationMs) { showToastOfKind(CloudToast::Fail, text, durationMs); }

void HeadphonesDevice::showSuccessToast(const QString &text, int durationMs)
{
    showToastOfKind(CloudToast::Success, text, durationMs);
}

void HeadphonesDevice::showInfoToast(const QString &text, int durationMs)
{
    showToastOfKind(CloudToast::Info, text, durationMs);
}

void HeadphonesDevice::on_minimizeClicked() { showMinimized(); }

// Goes through the same toggle as a double click on the bar, so both restore a maximized window in
// the same way.
void HeadphonesDevice::on_maximizeClicked() { toggleWindowState(); }
