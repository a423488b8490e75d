/*
 * Runs the main window by turning Qt signals into stored state and stored state into what is
 * shown. Device signals set the presence, validation, link and battery fields, and the stacked
 * page is chosen from these. Requests from the pages go out to the device with a pending flag and
 * a fallback value, which the answering slot settles. Firmware replies are matched against saved
 * ids and a generation number. Pages other than the boot screen appear in steps after the first
 * frame, so code that needs them early has to go through ensureDeferredPages or the accessors. A
 * termination request waits for a running firmware update.
 */
#pragma once

#include "ui/updates/UpdateDownloadProgressDialog.h"
#include "app/window/HeadphonesDeviceSetup.h"
#include "api/PcFirmwareInfoResult.h"
#include "eq/EQActiveProfileCoordinator.h"
#include "protocol/EQData.h"
#include "protocol/FirmwareInfo.h"
#include "protocol/SurroundSoundConfig.h"
#include "update/UpdateInfo.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <memory>
#include <optional>

class QThread;
class AccountRequestScope;
class BackgroundPicture;
class CustomBootScreen;
class CustomUserProfilePage;
class UserAccountMenuPopup;
namespace EarphoneApi {
struct UserInfo;
}
class CustomDeviceConnection;
class CustomSettingsForm;
class CustomTitleBar;
class EquipmentContentsBar;
class EquipmentSettingsBar;
class GlobalBackgroundWidget;
class HidProtocolService;
class LoginController;
class QMenu;
class QPropertyAnimation;
class QStackedWidget;
class QSystemTrayIcon;
class QAction;
class QTimer;
class UiScaleHost;
class WindowsAudioController;
namespace RemoteUpdate {
class RemoteUpdater;
}
namespace OtaModule {
class LegacyFirmwareRecoveryCoordinator;
class ManualFirmwareOtaCoordinator;
class PendingReceiverProbe;
struct PendingReceiverUpdate;
} // namespace OtaModule

// The program's main window: owns the session controller, the headset
// link, the updaters and every page, and is the one place where device and
// session signals meet the pages. Pages ask; the window sends, remembers
// the previous value and puts it back when the device refuses.
namespace Platform {
class ShutdownInhibitor;
}

class HeadphonesDevice : public QMainWindow
{
    Q_OBJECT
public:
    // The values are positions in the page stack, so pages must be added in this order; inserting
    // one in the middle shifts the numbers that follow.
    enum StackPage { BootPage = 0, ConnectionPage = 1, SettingsPage = 2, DevicePage = 3, ProfilePage = 4 };
    // Sides are single bits and corners are their sums: Top 4 + Left 1 gives TopLeft 5, Bottom 8 +
    // Right 2 gives BottomRight 10. Sides can therefore be tested with a bitwise and, but an or of
    // two values is an int and has to be cast back.
    enum ResizeEdge { None = 0, Left = 1, Right = 2, Top = 4, Bottom = 8, TopLeft = 5, TopRight = 6,
                      BottomLeft = 9, BottomRight = 10 };
    static constexpr int kResizeMargin = 10;
    // At 15 ms between steps, about 66 geometry changes fit in a second, however fast the pointer
    // reports its moves.
    static constexpr int kResizeThrottleMs = 15;
    static constexpr int kDeviceInfoThrottleMs = 2000;
    static constexpr int kAutoUpdateCheckDelayMs = 5000;
    static constexpr int kLastUpdateResultDelayMs = 1500;
    static constexpr int kCloseFadeMs = 130;
    static constexpr int kPendingReceiverOfferDelayMs = 1500;
    static constexpr int kRealtimeResendMs = 200;

    explicit HeadphonesDevice(QWidget *parent = nullptr);
    // The setup is copied into the const member m_setup, so changing the caller's object
    // afterwards has no effect on the window.
    explicit HeadphonesDevice(const HeadphonesDeviceSetup &setup, QWidget *parent = nullptr);
    // Must be defined in the source file: the unique_ptr members point to types that are only
    // forward declared here, and deleting them needs the complete types.
    ~HeadphonesDevice() override;

    void showStartupMinimized();
    void showToast(const QString &text, int durationMs);
    void showSuccessToast(const QString &text, int durationMs);
    void showInfoToast(const QString &text, int durationMs);

    // Parts of the window, for the program's tests and the simulated set-up.
    CustomTitleBar *titleBar() const { return m_titleBar; }
    QStackedWidget *pageStack() const { return m_pageStack; }
    CustomBootScreen *bootScreen() const { return m_bootScreen; }
    // Every page but the boot screen is built once the first frame is on
    // screen; asking for one earlier builds them at once.
    CustomDeviceConnection *connectionScreen() const;
    CustomSettingsForm *settingsPage() const;
    EquipmentSettingsBar *settingsBar() const;
    EquipmentContentsBar *contentsBar() const;
    CustomUserProfilePage *profilePage() const;
    // The pages built after the first frame are all there (the accessors
    // above build what is missing at once).
    bool deferredPagesReady() const { return m_connectionScreen != nullptr; }
    UiScaleHost *scaleHost() const { return m_scaleHost; }
    HidProtocolService *hidService() const { return m_hidService; }
    LoginController *loginController() const { return m_loginController; }
    RemoteUpdate::RemoteUpdater *remoteUpdater() const { return m_remoteUpdater; }
    OtaModule::ManualFirmwareOtaCoordinator *otaCoordinator() const { return m_otaCoordinator; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    QMenu *trayMenu() const { return m_trayMenu; }
    QAction *trayShowAction() const { return m_showAction; }
    QAction *trayExitAction() const { return m_exitAction; }
    // Null once the dialog has been destroyed, because the QPointer clears itself. Converting it
    // to a raw pointer needs the complete dialog type, which is why that header is included
    // instead of a forward declaration.
    UpdateDownloadProgressDialog *updateProgressDialog() const { return m_updateProgressDialog; }
    bool isShuttingDown() const { return m_shuttingDown; }
    bool isExitOnClose() const { return m_exitOnClose; }
    // Reads the window's own flag rather than QWidget::isMaximized(), so the answer is only as
    // fresh as the last update of m_maximized.
    bool isFramelessMaximized() const { return m_maximized; }
    bool isDeviceInfoComplete() const;
    // This and the next two helpers are static and read only their arguments, so they can be
    // called without a window.
    static int accountKind(const EarphoneApi::UserInfo &info);
    static QString parsePhoneNumber(const EarphoneApi::UserInfo &info);
    static QString accountErrorText(int code);
    UserAccountMenuPopup *accountMenu() const { return m_accountMenu; }
    QObject *loginWindow() const { return m_loginWindow; }
    bool isHeadsetUpdateAvailable() const { return m_headsetUpdateAvailable; }
    // Reports the unfinished update left by an earlier run, not a newer receiver version on offer;
    // that one is kept in m_receiverUpdateAvailable.
    bool isReceiverUpdatePending() const { return m_pendingReceiverUpdate; }
    QString latestHeadsetVersion() const { return m_latestHeadsetVersion; }
    EQActiveProfileCoordinator::Source confirmedEqSource() const { return m_confirmedSource; }
    QString confirmedEqId() const { return m_confirmedId; }
    QString lastUpdateMessage() const { return m_lastUpdateMessage; }
    bool hasPendingUpdate() const { return m_pendingUpdateValid; }
    QRect normalGeometryForRestore() const { return m_normalGeometry; }
    // A point inside the margin on two sides gives a corner: 4 pixels from the left and 6 from the
    // top, both under kResizeMargin, is Left 1 + Top 4 = TopLeft.
    ResizeEdge edgesAt(const QPoint &point) const;
    // Only computes the rectangle and, being const, moves nothing; the caller applies it. The
    // pointer has to be in the same coordinates as the stored press position.
    QRect resizeRectForDrag(const QPoint &pointer) const;

public slots:
    void toggleWindowState();
    // These names lack the second underscore of Qt's on_object_signal pattern, so automatic
    // connection by name does not find them; they need explicit connect calls.
    void on_minimizeClicked();
    void on_maximizeClicked();
    void on_closeClicked();
    void on_loginClicked();
    void on_settingClicked();
    void on_returnClicked();
    void onLoginSucceededUpdateUI(const QString &iconUrl, const QString &nickName);
    void onGuestModeEntered();
    void onLoggedOut();
    void onNeedReLogin(const QString &message);
    void onProfileSyncFromServerFailed(const QString &hint);
    void onSessionExpiredToast(const QString &message);
    void onEditNicknameRequested();
    void onEditAvatarRequested();
    void onModifyPasswordRequested();
    void onModifyEmailRequested();
    void onModifyPhoneRequested();
    void onApplicationLanguageChosen(const QString &localeTag);
    void onStartupSettingsChanged();
    void onCloseBehaviorPreferenceChanged();
    void raiseMainWindowFromTray();
    void quitApplicationFully();
    // SIGTERM or SIGINT: the tray's exit, but during a firmware update the
    // quit follows once the update has ended.
    void onTerminationRequested();
    void onUpdateProgressFailureDismissed();
    void onAudioSubItemClicked(int index);
    void onMicrophoneSubItemClicked(int index);
    void onLightingClicked();
    void onMoreSettingsClicked();
    void onActiveEqSelectionChanged(EQActiveProfileCoordinator::Source source, const QString &id);
    // Neither this slot nor the failure slot says which equalizer was sent. The answer can only be
    // credited to m_inFlight, which is why a second send must not start before the first is
    // settled.
    void onEqSendSucceeded();
    void onEqSendFailed(const QString &reason);
    void startManualUpdateCheck();

protected:
    bool event(QEvent *event) override;
    // Child widgets receive mouse events before the window does, so presses and moves over them
    // reach the frame handling through this filter, after windowPointFrom has translated their
    // position.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // construction and wiring
    void construct(const HeadphonesDeviceSetup &setup);
    void buildUi();
    // Puts an empty container with a layout into the stack first, so that the StackPage positions
    // hold before the real page exists to fill it.
    QWidget *addPageSlot(QBoxLayout::Direction direction);
    void buildDeferredPagesWhenIdle();
    // Does one step per call and returns to the event loop in between, so the window keeps
    // painting and answering input while the pages are built.
    bool buildNextDeferredStep();
    void ensureDeferredPages();
    void wireSignals();
    void wireDeferredPages();
    void wireHidService();
    void layoutBackgroundWidget();
    void updateBackgrounds();
    void onScaleFactorChanged();
    // device state and page choice
    void onTargetDevicePresentChanged(bool present);
    void onProtocolValidatedChanged(bool validated);
    void onHeadsetLinkChanged(bool connected);
    void onHeadsetNameChanged(const QString &name);
    void onHeadsetBatteryChanged(int batteryPercentage);
    // The flag separates a device that has gone from one that is still there but has lost its link
    // or validation, since less state is out of date in the second case.
    void resetOnDeviceLoss(bool deviceGone);
    void refreshTargetAudioEndpoint();
    AudioEndpointCandidates audioEndpointCandidates() const;
    bool deviceReady() const;
    void refreshConnectionScreen();
    void updatePageForDeviceState(bool force);
    // A remembered page can be out of date: DevicePage may have been left while the headset was
    // ready and be asked for after it was lost. Pass remembered values through here before
    // switching.
    int pageToReturnTo(int remembered) const;
    void openDevicePage();
    void leaveProfilePage();
    void leaveToPage(int target);
    void updateTitleForCurrentPage();
    void applyDeviceModelAssets();
    void pushDevicePidToPages();
    void wireNetworkServices();
    void refreshMoreSettingsPage();
    void clearDeviceDisplayState();
    QString productIdText() const;
    // device operations
    void onSurroundSoundConfigChanged(const HeadsetProtocol::SurroundSoundConfig &config);
    void onSurroundSoundSetSucceeded(const HeadsetProtocol::SurroundSoundConfig &config);
    void onSurroundSoundSetFailed(const HeadsetProtocol::SurroundSoundConfig &config, const QString &reason);
    bool sendSurroundConfig();
    void confirmSurround(const HeadsetProtocol::SurroundSoundConfig &config);
    void showSurroundOnPage();
    // GetBasicInfo items asked for again when a setting's answer is lost.
    static constexpr char kNameInfo = 0x02;
    static constexpr char kToneInfo = 0x06;
    static constexpr char kSurroundInfo = 0x08;
    static constexpr char kEqInfo = 0x03;
    // When an answer is lost, the headset may or may not have taken the new value, so neither the
    // old nor the new one can be assumed. Reading the item back settles it.
    void askHeadsetAgain(char infoType);
    void onToneVolumeReported(int level);
    void onDeviceNameSetSucceeded(const QString &name);
    void onDeviceNameSetFailed(const QString &name, const QString &reason);
    void onFactoryResetSucceeded();
    void onFirmwareInfoChanged(const HeadsetProtocol::FirmwareInfo &info);
    // firmware on offer
    bool firmwareQueryConditions() const;
    bool queryFirmwareInfo(bool userInitiated);
    // The reply comes from the network and can arrive after the device has been swapped, so its
    // product id has to be checked before its versions are shown or offered.
    bool isFirmwareInfoForCurrentDevice(const QString &pid) const;
    void onPcFirmwareInfoReceived(const EarphoneApi::PcFirmwareInfoResult &result);
    void onPcFirmwareInfoFailed(int errorCode, const QString &message, const QString &requestPid);
    bool firmwareSectionVisible() const;
    void refreshFirmwareVersions();
    void refreshMoreFirmwareSection(bool sectionVisible);
    void clearMoreFirmwareVersions();
    void requestFirmwareUpgrade(int target);
    void offerFirmwareUpgrade(int target);
    // A receiver update that an earlier run left unfinished, offered again
    // once that receiver answers as in its post mode, at its place or as the
    // one such node elsewhere. The probe is never waited for.
    void offerPendingReceiverUpdate();
    void quitNow(); // no check for a running update
    void showPendingReceiverOffer(const OtaModule::PendingReceiverUpdate &record, const QString &place);
    bool firmwareCoordinatorAvailable() const;
    void startFirmwareUpgrade(int target, const QString &url, const QString &newest, const QString &current,
                              const QString &productId);
    void onManualOtaFinished(bool success, int target);
    bool firmwareUpdateRunning() const;
    void onSurroundFeatureChanged(bool enabled);
    void requestDeviceRename(const QString &name);
    void onPromptToneVolumeChanged(int level);
    void onToneVolumeSetFailed(int level);
    void onRestoreFactoryRequested();
    void onSurroundRoomSizeChanged(int index);
    void onNoiseReductionChangeRequested(bool enabled);
    // equalizer
    std::optional<HeadsetProtocol::EQData> lookupEqData(EQActiveProfileCoordinator::Source source, const QString &id,
                                                        QString *error) const;
    void sendActiveEq(EQActiveProfileCoordinator::Source source, const QString &id, bool realtime,
                      const QByteArray &payload);
    void sendWantedEq();
    void revertEqSelection();
    void sendInitialEq();
    void resendEqIfActive(EQActiveProfileCoordinator::Source source, const QString &id, const QByteArray &payload);
    void sendActiveEqRealtime();
    void selectDefaultEqAfterReset();
    void onCustomPresetImported(int sortIndex);
    QByteArray customSlotPayload(int sortIndex) const;
    void askHeadsetEq();
    // The headset reports equalizer values, not the name of a selection, so the window has to look
    // for the selection whose data matches them.
    void onHeadsetEqReported(const HeadsetProtocol::EQData &held);
    bool selectionHolds(EQActiveProfileCoordinator::Source source, const QString &id,
                        const HeadsetProtocol::EQData &held) const;
    // The reverse of selectionHolds: searches for a selection with the held values. Use source and
    // id only when it returns true.
    bool selectionHolding(const HeadsetProtocol::EQData &held, EQActiveProfileCoordinator::Source *source,
                          QString *id) const;
    // lifecycle, tray and updates
    void ensureTrayMenu();
    void ensureTrayIcon();
    void retranslateTray();
    void onCloseFadeFinished();
    bool prepareForShutdown();
    bool shutdownBlocked();
    void setupRemoteUpdater();
    void showLastInstallReceipt();
    void showLastUpdateResult();
    void onProgramUpdateAvailable(const RemoteUpdate::UpdateInfo &info);
    void onUpdateCheckFailed(const QString &message);
    void showUpdateProgressDialog();
    void onUpdateFailed(const QString &message);
    void setUpdateBadges(bool on);
    void clearUpdateMarks();
    void showToastOfKind(int kind, const QString &text, int durationMs);
    void runAutomaticUpdateCheck();
    void downloadPendingUpdate();
    // session
    enum AccountRequestKind { NicknameRequest, AvatarRequest, PasswordRequest, EmailRequest, EmailCodeRequest,
                              PhoneRequest, PhoneCodeRequest, AccountRequestKinds };
    void restoreSessionUi();
    void applySessionTitle();
    void showLoginDialog(const QString &errorText, bool openForgotPasswordPage);
    void showAccountMenu();
    void toggleAccountMenu();
    void refreshProfilePage();
    void requestUserInfoRefresh();
    AccountRequestScope *beginAccountRequest(AccountRequestKind kind, QObject *owner);
    // The edit dialog belongs to the session it was opened in: it closes
    // when that session ends, and the window says why.
    void endWithSession(QDialog *dialog);
    // Dialog cannot be deduced from the arguments, so each call names it explicitly. The body must
    // be visible wherever the template is instantiated.
    template <typename Dialog>
    void runAccountChange(AccountRequestKind kind, const QString &areaCode, const QString &successText);
    // frameless window
    void updateResizeCursor(const QPoint &point);
    bool isTitleBarBlankAreaAt(const QPoint &point) const;
    bool windowPointFrom(QObject *watched, const QPoint &position, QPoint *windowPoint) const;
    bool framePress(const QPoint &windowPoint, const QPoint &globalPointer, bool doubleClick);
    // Takes the pointer in global coordinates because dragging the left or top edge moves the
    // window itself; a window-relative position would shift with every step.
    void beginEdgeResize(ResizeEdge edges, const QPoint &globalPointer);
    void beginTitleBarDrag(const QPoint &globalPointer);
    void followTitleBarDrag(const QPoint &globalPointer);
    // Some platforms do not let a program place its own windows, so the move is handed to the
    // window system. A false result leaves the drag to followTitleBarDrag.
    bool startSystemMove();
    void syncFramelessMaximized();
    void applyWindowShape();
    void updateMaximumSize();
    static QSize availableScreenSize();
    void stopResizing();
    void setWindowCursor(Qt::CursorShape shape);

    // Declared first because members are initialised in declaration order, so the members below
    // can be built from it.
    const HeadphonesDeviceSetup m_setup;
    const Platform::MonotonicClock *m_clock = nullptr;
    const std::unique_ptr<BackgroundPicture> m_backgroundPicture;

    QWidget *m_centralWidget = nullptr;
    GlobalBackgroundWidget *m_backgroundWidget = nullptr;
    UiScaleHost *m_scaleHost = nullptr;
    CustomTitleBar *m_titleBar = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    CustomBootScreen *m_bootScreen = nullptr;
    QWidget *m_connectionSlot = nullptr;
    QWidget *m_settingsSlot = nullptr;
    QWidget *m_profileSlot = nullptr;
    CustomDeviceConnection *m_connectionScreen = nullptr;
    CustomSettingsForm *m_settingsPage = nullptr;
    QWidget *m_devicePage = nullptr;
    EquipmentSettingsBar *m_settingsBar = nullptr;
    EquipmentContentsBar *m_contentsBar = nullptr;
    CustomUserProfilePage *m_profilePage = nullptr;
    // The deferred pages while they are being built, a step per turn of the
    // event loop; the members above are set only once all are there.
    struct PendingPages {
        int step = 0;
        CustomDeviceConnection *connection = nullptr;
        CustomSettingsForm *settings = nullptr;
        EquipmentSettingsBar *settingsBar = nullptr;
        EquipmentContentsBar *contents = nullptr;
        CustomUserProfilePage *profile = nullptr;
    } m_pendingPages;
    QTimer *m_deferredStepTimer = nullptr;
    // The endpoints of the sound server, followed by our own connection.
    WindowsAudioController *m_endpointWatch = nullptr;
    LoginController *m_loginController = nullptr;
    HidProtocolService *m_hidService = nullptr;
    RemoteUpdate::RemoteUpdater *m_remoteUpdater = nullptr;
    OtaModule::LegacyFirmwareRecoveryCoordinator *m_recoveryCoordinator = nullptr;
    OtaModule::ManualFirmwareOtaCoordinator *m_otaCoordinator = nullptr;
    bool m_quitAfterFirmwareUpdate = false;
    std::unique_ptr<Platform::ShutdownInhibitor> m_ownShutdownInhibitor;
    // The pointer to use. The unique_ptr above holds ownership only when the window made the
    // inhibitor itself, and may otherwise be empty.
    Platform::ShutdownInhibitor *m_shutdownInhibitor = nullptr;
    bool m_updateCheckAfterFirmwareUpdate = false;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_showAction = nullptr;
    QAction *m_exitAction = nullptr;
    QPointer<QObject> m_loginWindow;
    UserAccountMenuPopup *m_accountMenu = nullptr;
    // Non-owning: an entry turns null when its scope is destroyed, so test it before use.
    QPointer<AccountRequestScope> m_accountRequests[AccountRequestKinds];
    QPointer<UpdateDownloadProgressDialog> m_updateProgressDialog;

    bool m_shuttingDown = false;
    bool m_firstShow = true;
    bool m_firstPainted = false;

    // device state
    bool m_targetPresent = false;
    bool m_protocolValidated = false;
    bool m_headsetLinked = false;
    // Tells a link reported as down from one not reported yet; m_headsetLinked is false in both
    // cases.
    bool m_headsetLinkKnown = false;
    bool m_targetEndpointReady = false;
    bool m_deviceInfoComplete = false;
    bool m_awaitingDeviceInfoAfterOta = false;
    QString m_headsetName;
    // -1 means no reading yet, because 0 is a real battery level.
    int m_batteryPercent = -1;
    QString m_shownName;
    int m_shownBattery = -1;
    qint64 m_lastDeviceInfoRequestMs = 0;
    // Needed beside the time because 0 is also the initial time: with the clock at 500 and nothing
    // asked yet, 500 - 0 is under the 2000 ms throttle and would hold back the first request.
    bool m_deviceInfoRequested = false;
    int m_pageBeforeSettings = ConnectionPage;
    int m_pageBeforeProfile = ConnectionPage;
    QString m_lastEndpointState;

    // device operations
    bool m_renamePending = false;
    QString m_pendingName;
    QString m_previousName;
    int m_toneLevel = -1;
    bool m_tonePending = false;
    int m_requestedToneLevel = -1;
    int m_previousToneLevel = -1;
    bool m_surroundEnabled = true;
    int m_surroundMode = 0;
    int m_surroundRoomSize = 2;
    bool m_surroundPending = false;
    // The last state the headset reported or accepted: a refusal or a
    // failure falls back to it, never to a value still on its way.
    bool m_confirmedSurroundEnabled = true;
    int m_confirmedSurroundRoomSize = 2;
    bool m_surroundReported = false; // the headset has told its surround settings
    bool m_factoryResetPending = false;

    // equalizer: one send in flight, the newest wanted selection behind it
    struct EqSelection
    {
        EQActiveProfileCoordinator::Source source = EQActiveProfileCoordinator::None;
        QString id;
        bool realtime = false;
        QByteArray payload;
    };
    bool m_eqSendInFlight = false;
    EqSelection m_inFlight;
    bool m_eqWantedQueued = false;
    // Holds one selection, so a newer choice replaces an older one. With A in flight, choosing B
    // and then C leaves only C here, and B is not sent.
    EqSelection m_eqWanted;
    EQActiveProfileCoordinator::Source m_confirmedSource = EQActiveProfileCoordinator::None;
    QString m_confirmedId;
    bool m_eqRevertInProgress = false;
    bool m_resetSelectionInProgress = false;
    // The realtime fields hold only the latest edit. Several slider changes within one timer
    // interval overwrite each other, and the last payload is what goes out.
    bool m_realtimeQueued = false;
    EQActiveProfileCoordinator::Source m_realtimeSource = EQActiveProfileCoordinator::None;
    QString m_realtimeId;
    QByteArray m_realtimePayload;
    QByteArray m_confirmedPayload;
    QTimer *m_realtimeTimer = nullptr;
    // The headset was asked what it holds after a send or a reset whose
    // outcome is not known; its answer decides what the page shows.
    bool m_eqSendAccepted = false;
    EqSelection m_lastFailedEq;
    bool m_eqAskPending = false;
    bool m_resetOutcomeUnknown = false;

    // firmware
    QString m_headsetFirmwareVersion;
    QString m_receiverFirmwareVersion;
    // Identifies one stay of a device. A query stamped 4 in m_queryGeneration does not belong to
    // generation 5, even if the same model with the same product id is back.
    quint64 m_deviceGeneration = 0;
    EarphoneApi::PcFirmwareInfoResult m_firmwareInfo;
    bool m_firmwareInfoValid = false;
    qint64 m_firmwareInfoTimeMs = 0;
    bool m_firmwareQueryPending = false;
    QString m_queryPid;
    QString m_queryDeviceId;
    quint64 m_queryGeneration = 0;
    bool m_headsetUpdateAvailable = false;
    bool m_receiverUpdateAvailable = false;
    bool m_pendingReceiverUpdate = false;
    std::shared_ptr<OtaModule::PendingReceiverProbe> m_pendingReceiverProbe;
    QString m_latestHeadsetVersion;
    QString m_latestReceiverVersion;
    bool m_upgradeRequested = false;
    // Means something only while m_upgradeRequested is true; 0 is just the initial value.
    int m_requestedUpgradeTarget = 0;
    bool m_otaInProgress = false;

    // lifecycle and updates
    bool m_exitOnClose = true;
    bool m_closing = false;
    QPropertyAnimation *m_closeFade = nullptr;
    bool m_updateCheckManual = false;
    RemoteUpdate::UpdateInfo m_pendingUpdate;
    // m_pendingUpdate is held by value and cannot be null, so this flag decides whether its
    // contents count.
    bool m_pendingUpdateValid = false;
    bool m_updatePostponed = false;
    QString m_lastUpdateMessage;
    bool m_lastUpdateFailed = false;

    // frameless window
    bool m_resizing = false;
    bool m_dragging = false;
    // Pressed on the blank title bar, not moved yet: a click changes nothing.
    bool m_dragPending = false;
    ResizeEdge m_resizeEdges = None;
    QPoint m_dragAnchor;
    QPoint m_resizePointer;
    QElapsedTimer m_resizeThrottle;
    qint64 m_lastResizeMs = 0;
    Qt::CursorShape m_cursorShape = Qt::ArrowCursor;
    bool m_cursorOverridden = false;
    bool m_maximized = false;
    QRect m_normalGeometry;
    bool m_framelessPropertyValue = false;
    // False until the shape has been applied once. Without it, a first value of false would equal
    // the initial m_shapeSyncedValue and look already applied.
    bool m_shapeSynced = false;
    bool m_shapeSyncedValue = false;
};
