// The window's picture of the headset and the page it chooses from it.
#include "app/window/HeadphonesDevice.h"

#include "platform/ShutdownInhibitor.h"

#include "api/LoginController.h"
#include "app/devicepage/EquipmentContentsBar.h"
#include "app/devicepage/EquipmentSettingsBar.h"
#include "app/preferences/ServiceSite.h"
#include "app/screens/CustomDeviceConnection.h"
#include "app/titlebar/CustomTitleBar.h"
#include "ui/scaling/UiScaleHost.h"
#include "app/window/GlobalBackgroundWidget.h"
#include "api/EqApi.h"
#include "ota/ui/LegacyRecoveryDialog.h" // completes the coordinator header
#include "ota/ui/LegacyFirmwareRecoveryCoordinator.h"
#include "ota/ui/ManualFirmwareOtaCoordinator.h"
#include "eq/ui/official/EqPresetCardPanel.h" // completes the page header
#include "eq/ui/official/EQOfficialPresetContent.h"
#include "cloud/page/EQCloudSharingContent.h"
#include "eq/ui/custom/EQCustomContent.h"
#include "pages/WindowsAudioController.h"
#include "pages/lighting/LightingConfigurationContent.h"
#include "pages/microphone/MicrophoneConfigurationContent.h"
#include "pages/more/MoreSettingsContent.h"
#include "platform/MonotonicClock.h"
#include "protocol/HidProtocolService.h"
#include "protocol/VidPidKey.h"

#include <QAudioDevice>
#include <QTimer>
#include <QStackedWidget>

namespace {

// What differs per headset model on screen: a picture from the built-in resources and the path of
// the guide, relative to the service site. An unknown model leaves both empty.
struct ModelAssets
{
    QString picture;
    QString guidePath;
};

// The model number is the validated product id, so 2 gives the earphones picture and the guide
// with id=10. Anything else, including the 0 that applyDeviceModelAssets passes for "not
// validated", falls to the default, and its empty strings clear what the pages showed before.
ModelAssets assetsForModel(quint16 model)
{
    switch (model) {
    case 1: return {QStringLiteral(":/images/tessal-red.png"), QStringLiteral("/index.php/home/web/instructionsPage?id=8")};
    case 2: return {QStringLiteral(":/images/earphones.png"), QStringLiteral("/index.php/home/web/instructionsPage?id=10")};
    case 3: return {QStringLiteral(":/images/hx7.png"), QStringLiteral("/index.php/home/web/instructionsPage?id=12")};
    default: return {};
    }
}

} // namespace

// Ready means that the link state is known, not that a headset is linked: a device whose headset
// is reported as off is still ready. Callers that need the headset itself test m_headsetLinked as
// well.
bool HeadphonesDevice::deviceReady() const
{
    return m_targetPresent && m_protocolValidated && m_headsetLinkKnown && m_targetEndpointReady;
}

// Says whether there is anything left to wait for before leaving the boot page. A ready device
// without a linked headset has no name or battery to report, so it counts as complete. With a
// headset linked, a name that is not blank and a battery of 0 or more are both needed; -1 stands
// for not reported yet.
bool HeadphonesDevice::isDeviceInfoComplete() const
{
    if (!deviceReady())
        return false;
    if (!m_headsetLinked)
        return true;
    return !m_headsetName.trimmed().isEmpty() && m_batteryPercent >= 0;
}

// The id in decimal, or an empty string when there is no service or no validated product. Callers
// use the empty string as "no device".
QString HeadphonesDevice::productIdText() const
{
    const quint16 pid = m_hidService ? m_hidService->validatedProductId() : 0;
    return pid ? QString::number(pid) : QString();
}

// Forgets what was learned from the device and drops the requests still pending on it. With
// deviceGone the protocol has to be validated anew; without it m_protocolValidated keeps the value
// the caller set.
void HeadphonesDevice::resetOnDeviceLoss(bool deviceGone)
{
    clearDeviceDisplayState();
    m_targetEndpointReady = false;
    m_headsetLinked = false;
    m_headsetLinkKnown = false;
    if (deviceGone)
        m_protocolValidated = false;
    // The shown values go back to "none" along with the real ones. Otherwise a headset that
    // returns with the same name and battery would look unchanged to refreshConnectionScreen and
    // would not be sent to the screen again.
    m_shownBattery = -1;
    m_shownName.clear();
    m_batteryPercent = -1;
    m_headsetName.clear();
    m_deviceInfoComplete = false;
    m_renamePending = false;
    m_pendingName.clear();
    m_previousName.clear();
    m_factoryResetPending = false;
    m_eqAskPending = false;
    m_resetOutcomeUnknown = false;
    m_tonePending = false;
    m_requestedToneLevel = -1;
    m_previousToneLevel = -1;
    m_surroundPending = false;
    // The settings and profile pages keep their return button through a device loss, as
    // updatePageForDeviceState(false) does not move the user off them either.
    if (m_titleBar && m_pageStack) {
        const int current = m_pageStack->currentIndex();
        if (current != SettingsPage && current != ProfilePage)
            m_titleBar->setReturnMode(false, QString());
    }
}

// On arrival only the endpoint is looked up, since the rest comes with the later reports. On loss
// the state is cleared first, so that the three calls at the end work from the empty state and end
// up on the boot page, unless settings or profile is open.
void HeadphonesDevice::onTargetDevicePresentChanged(bool present)
{
    if (m_shuttingDown)
        return;
    m_targetPresent = present;
    if (present)
        refreshTargetAudioEndpoint();
    else
        resetOnDeviceLoss(true);
    applyDeviceModelAssets();
    refreshConnectionScreen();
    updatePageForDeviceState(false);
}

void HeadphonesDevice::onProtocolValidatedChanged(bool validated)
{
    if (m_shuttingDown)
        return;
    // Set before anything else, because applyDeviceModelAssets and refreshTargetAudioEndpoint both
    // read it to decide between the real device and none.
    m_protocolValidated = validated;
    if (validated) {
        applyDeviceModelAssets();
        wireNetworkServices();
        refreshTargetAudioEndpoint();
    } else {
        clearDeviceDisplayState();
        applyDeviceModelAssets();
        pushDevicePidToPages();
        resetOnDeviceLoss(false);
    }
    refreshConnectionScreen();
    updatePageForDeviceState(false);
}

// The first report after a loss is what makes the link known, whichever way it goes, and
// deviceReady cannot be true before it. A disconnect here keeps the stored name and battery; those
// are cleared by resetOnDeviceLoss or after a headset update.
void HeadphonesDevice::onHeadsetLinkChanged(bool connected)
{
    if (m_shuttingDown)
        return;
    m_headsetLinkKnown = true;
    m_headsetLinked = connected;
    refreshTargetAudioEndpoint();
    m_deviceInfoComplete = isDeviceInfoComplete();
    if (!connected && m_titleBar && m_pageStack) {
        const int current = m_pageStack->currentIndex();
        if (current != SettingsPage && current != ProfilePage)
            m_titleBar->setReturnMode(false, QString());
    }
    refreshConnectionScreen();
    updatePageForDeviceState(false);
    // Asked last, once the flags and the page are settled, so that the answers meet the new state.
    // Until name and battery arrive, a window on the boot page stays there.
    if (connected && m_hidService)
        m_hidService->queryBasicInfoTypes(QByteArray("\x01\x02\x03\x08", 4));
}

// A blank name is ignored, so the last good one stays. While a rename is pending, the report of
// exactly the wanted name confirms it and ends the wait; another name leaves the rename pending.
void HeadphonesDevice::onHeadsetNameChanged(const QString &name)
{
    if (m_shuttingDown)
        return;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    // Stored trimmed, so the comparison with m_pendingName and the later comparison with
    // m_shownName do not trip over padding.
    m_headsetName = trimmed;
    refreshTargetAudioEndpoint();
    m_deviceInfoComplete = isDeviceInfoComplete();
    if (m_renamePending && trimmed == m_pendingName) {
        m_renamePending = false;
        m_pendingName.clear();
        m_previousName.clear();
    } else if (m_renamePending) {
        // The headset's own word is what a failed rename falls back to.
        m_previousName = trimmed;
    }
    refreshConnectionScreen();
    refreshMoreSettingsPage();
    updatePageForDeviceState(false);
}

// The value is stored even when negative, which makes the information incomplete again. The
// settings bar and the connection screen are given only values of 0 and up, so they keep the last
// real level.
void HeadphonesDevice::onHeadsetBatteryChanged(int batteryPercentage)
{
    if (m_shuttingDown)
        return;
    m_batteryPercent = batteryPercentage;
    m_deviceInfoComplete = isDeviceInfoComplete();
    refreshConnectionScreen();
    // Before the pages exist their wiring shows it.
    if (m_settingsBar && batteryPercentage >= 0)
        m_settingsBar->setBatteryLevel(batteryPercentage);
    updatePageForDeviceState(false);
}

// A source given in the setup replaces the system's endpoints entirely, even when it returns an
// empty list. With neither a source nor a watch the list is empty.
AudioEndpointCandidates HeadphonesDevice::audioEndpointCandidates() const
{
    if (m_setup.audioEndpoints)
        return m_setup.audioEndpoints();
    return m_endpointWatch ? m_endpointWatch->endpointCandidates() : AudioEndpointCandidates();
}

// Matches the current HID device against the audio endpoints again and tells the rest of the
// window only when the outcome flips. It is called from most device events, so the comparison with
// m_targetEndpointReady spares the screen and page updates when nothing changed.
void HeadphonesDevice::refreshTargetAudioEndpoint()
{
    const QString deviceId = m_hidService ? m_hidService->currentDeviceId() : QString();
    TargetAudioEndpointMatch match;
    if (m_targetPresent && m_protocolValidated) {
        match = resolveTargetAudioEndpoint(deviceId, audioEndpointCandidates());
    } else {
        // Without a present and validated device no endpoint counts as found, so an earlier match
        // is withdrawn here too.
        match.found = false;
        match.reason = QStringLiteral("hid-not-ready");
    }
    const QString line = QStringLiteral("[Audio][State] target-audio-endpoint-ready=%1 reason=%2 hid=%3 container=%4 "
                                        "endpoint=%5 description=\"%6\"")
                             .arg(match.found ? 1 : 0)
                             .arg(match.reason, deviceId, match.containerId, match.endpointId, match.description);
    if (line != m_lastEndpointState)
        m_lastEndpointState = line;
    if (match.found != m_targetEndpointReady) {
        // Stored before the calls below, because updatePageForDeviceState reads it to choose
        // between the boot and the connection page.
        m_targetEndpointReady = match.found;
        refreshConnectionScreen();
        updatePageForDeviceState(false);
    }
}

// Before the deferred pages exist there is nothing to show it on; they get
// the state when they are wired.
void HeadphonesDevice::refreshConnectionScreen()
{
    CustomDeviceConnection *screen = m_connectionScreen;
    if (!screen)
        return;
    // The audio endpoint is left out on purpose of this test: the screen shows the headset as
    // connected from its link alone, while deviceReady, which steers the pages, also waits for the
    // endpoint.
    if (m_targetPresent && m_protocolValidated && m_headsetLinkKnown && m_headsetLinked) {
        screen->setConnected(true);
        // Name and battery are sent only when they differ from what the screen was last given, so
        // repeated reports cost nothing.
        if (!m_headsetName.isEmpty() && m_headsetName != m_shownName) {
            m_shownName = m_headsetName;
            screen->setHeadsetName(m_shownName);
        }
        if (m_batteryPercent >= 0 && m_batteryPercent != m_shownBattery) {
            m_shownBattery = m_batteryPercent;
            screen->setBatteryLevel(m_shownBattery);
        }
    } else {
        screen->setConnected(false);
    }
}

// Chooses between the boot, connection and device pages from the current flags. The settings and
// profile pages are left alone unless force is set. The boot page is the starting answer;
// "decided" means that it is final and the check for complete information is skipped.
void HeadphonesDevice::updatePageForDeviceState(bool force)
{
    if (!m_pageStack)
        return;
    const int current = m_pageStack->currentIndex();
    if (!force && (current == SettingsPage || current == ProfilePage))
        return;
    int target = BootPage;
    bool decided = false;
    // After a headset update the boot page stays until link, name and battery have all been
    // reported again. The flag then clears itself and the normal choice below applies in the same
    // call.
    if (m_awaitingDeviceInfoAfterOta) {
        if (deviceReady() && m_headsetLinked && !m_headsetName.trimmed().isEmpty() && m_batteryPercent >= 0)
            m_awaitingDeviceInfoAfterOta = false;
        else
            decided = true;
    }
    if (!decided && m_targetPresent && m_protocolValidated) {
        // Present and validated, but the link is unknown or the audio endpoint is missing: wait on
        // the boot page, even if the device page was open.
        if (!m_headsetLinkKnown || !m_targetEndpointReady) {
            decided = true;
        } else {
            // A device page with its headset still linked is where the user chose to be, so it
            // stays. When the link is lost, the target becomes the connection page.
            if (current == DevicePage && m_headsetLinked)
                return;
            target = ConnectionPage;
        }
    }
    if (!decided) {
        m_deviceInfoComplete = isDeviceInfoComplete();
        // Holds the boot page back from changing too early. With a linked headset whose name is
        // known but whose battery is -1, the window stays here; when a battery of 80 comes in, the
        // next call passes and shows the connection page. Without a linked headset the information
        // is complete at once.
        if (!m_deviceInfoComplete && current == BootPage && target == ConnectionPage) {
            updateBackgrounds();
            return;
        }
    }
    if (m_contentsBar)
        m_contentsBar->resetTransientState();
    m_pageStack->setCurrentIndex(target);
    updateBackgrounds();
}

// The device may have changed while settings or profile was open, so the remembered page is only a
// wish. Settings is always valid; the device page needs a ready device with its headset linked.
// Anything else becomes the connection page when ready and the boot page when not: a remembered
// device page whose headset was switched off leads to the connection page.
int HeadphonesDevice::pageToReturnTo(int remembered) const
{
    const bool ready = deviceReady();
    if (remembered == SettingsPage)
        return SettingsPage;
    if (remembered == DevicePage && ready && m_headsetLinked)
        return DevicePage;
    return ready ? ConnectionPage : BootPage;
}

void HeadphonesDevice::openDevicePage()
{
    if (!m_titleBar || !m_pageStack)
        return;
    // The click may come when the headset is no longer there; the page is then chosen from the
    // state instead of opened.
    if (!(deviceReady() && m_headsetLinked)) {
        updatePageForDeviceState(false);
        return;
    }
    if (EquipmentSettingsBar *bar = settingsBar()) {
        if (!m_headsetName.isEmpty())
            bar->setDeviceName(m_headsetName);
        if (m_batteryPercent >= 0)
            bar->setBatteryLevel(m_batteryPercent);
    }
    if (m_hidService) {
        // Repeated clicks ask the headset once per throttle window.
        const qint64 now = m_clock->nowMs();
        // The flag lets the first request through whatever the clock reads. After that the full
        // window must have passed; a click exactly kDeviceInfoThrottleMs later asks again.
        if (!m_deviceInfoRequested || now - m_lastDeviceInfoRequestMs >= kDeviceInfoThrottleMs) {
            m_deviceInfoRequested = true;
            m_lastDeviceInfoRequestMs = now;
            m_hidService->queryBasicInfoTypes(QByteArray("\x02\x04\x05\x06", 4));
        }
    }
    m_titleBar->setReturnMode(false, QString());
    m_pageStack->setCurrentIndex(DevicePage);
}

void HeadphonesDevice::on_settingClicked()
{
    if (!m_titleBar || !m_pageStack)
        return;
    if (m_contentsBar)
        m_contentsBar->resetTransientState();
    // Read before the page changes, since on_returnClicked takes it as the page to go back to.
    m_pageBeforeSettings = m_pageStack->currentIndex();
    m_titleBar->setReturnMode(true, tr("设置"));
    m_titleBar->setActionButtonsVisible(false);
    // Hidden only while settings is open; leaveToPage shows it again.
    if (m_backgroundWidget)
        m_backgroundWidget->hide();
    m_pageStack->setCurrentIndex(SettingsPage);
    updateBackgrounds();
}

// Sets the title bar, the background and the page together for both ways back. It uses m_titleBar
// and m_pageStack unchecked, so callers must test them first. Settings can be the target too, when
// the profile was opened from there, and then needs its return title instead of the action
// buttons.
void HeadphonesDevice::leaveToPage(int target)
{
    if (target == SettingsPage) {
        m_titleBar->setReturnMode(true, tr("设置"));
        m_titleBar->setActionButtonsVisible(false);
    } else {
        m_titleBar->setActionButtonsVisible(true);
        m_titleBar->setReturnMode(false, QString());
    }
    if (target != DevicePage && m_contentsBar)
        m_contentsBar->resetTransientState();
    if (m_backgroundWidget)
        m_backgroundWidget->show();
    m_pageStack->setCurrentIndex(target);
    layoutBackgroundWidget();
    updateBackgrounds();
}

// Each page has its own way back: profile and settings go to the page remembered when they were
// opened, and the device page stays where it is.
void HeadphonesDevice::on_returnClicked()
{
    if (!m_titleBar || !m_pageStack)
        return;
    if (m_contentsBar)
        m_contentsBar->resetTransientState();
    const int current = m_pageStack->currentIndex();
    if (current == ProfilePage) {
        leaveProfilePage();
    } else if (current == SettingsPage) {
        leaveToPage(pageToReturnTo(m_pageBeforeSettings));
    } else if (current == DevicePage) {
        return;
    } else {
        m_titleBar->setActionButtonsVisible(true);
        m_titleBar->setReturnMode(false, QString());
        m_pageStack->setCurrentIndex(ConnectionPage);
    }
}

void HeadphonesDevice::leaveProfilePage()
{
    if (!m_titleBar || !m_pageStack)
        return;
    leaveToPage(pageToReturnTo(m_pageBeforeProfile));
}

// Sets the title anew without moving the page. The texts go through tr() at each call, so they
// follow the language in use at that moment. Other pages keep the title bar as it is.
void HeadphonesDevice::updateTitleForCurrentPage()
{
    if (!m_titleBar || !m_pageStack)
        return;
    switch (m_pageStack->currentIndex()) {
    case SettingsPage: m_titleBar->setReturnMode(true, tr("设置")); break;
    case DevicePage: m_titleBar->setReturnMode(false, QString()); break;
    case ProfilePage: m_titleBar->setReturnMode(true, tr("个人信息")); break;
    default: break;
    }
}

// Brings the pages in line with the validated model. It works in both directions: without
// validation the model is 0 and the empty assets take the old picture and guide away. Pages that
// do not exist yet are skipped.
void HeadphonesDevice::applyDeviceModelAssets()
{
    const quint16 model = (m_protocolValidated && m_hidService) ? m_hidService->validatedProductId() : 0;
    const ModelAssets assets = assetsForModel(model);
    if (m_connectionScreen)
        m_connectionScreen->setDeviceImage(assets.picture);
    if (m_settingsBar)
        m_settingsBar->setDeviceImage(assets.picture);
    if (MicrophoneConfigurationContent *microphone = m_contentsBar ? m_contentsBar->microphonePage() : nullptr) {
        microphone->setDeviceImage(assets.picture);
        // The service pointer is part of this test, so the next line reaches currentDeviceId only
        // when there is a service. Noise reduction is offered only for a device id that belongs to
        // a receiver.
        const bool usable = m_targetPresent && m_protocolValidated && m_hidService;
        microphone->setNoiseReductionVisible(usable && isReceiverDeviceId(m_hidService->currentDeviceId()));
    }
    if (LightingConfigurationContent *lighting = m_contentsBar ? m_contentsBar->lightingPage() : nullptr)
        lighting->setDeviceImage(assets.picture);
    // An empty path must become an empty URL here; passed on, it would be joined to the service
    // site.
    const QUrl guide = assets.guidePath.isEmpty() ? QUrl() : serviceSiteUrl(assets.guidePath);
    if (MoreSettingsContent *more = m_contentsBar ? m_contentsBar->moreSettingsPage() : nullptr)
        more->setInstructionGuideUrl(guide);
    refreshFirmwareVersions();
}

// The official presets are not given an empty id and so keep the last one, while the cloud page
// and both equalizers receive the empty text as well.
void HeadphonesDevice::pushDevicePidToPages()
{
    if (!m_contentsBar)
        return;
    const QString pid = productIdText();
    if (EQOfficialPresetContent *official = m_contentsBar->officialPresets(); official && !pid.isEmpty())
        official->setDevicePid(pid);
    if (EQCloudSharingContent *cloud = m_contentsBar->cloudPage())
        cloud->setDevicePid(pid);
    for (EQCustomContent *custom : {m_contentsBar->headsetEqualizer(), m_contentsBar->microphoneEqualizer()}) {
        if (custom)
            custom->setDevicePid(pid);
    }
}

// Hands the API and the login to the equalizer pages once a product is validated. It runs again at
// each validation, and each time the cloud list is reset. The id is pushed before the checks that
// may end the method, so the pages have it even when no API is available.
void HeadphonesDevice::wireNetworkServices()
{
    if (!m_loginController || !m_contentsBar)
        return;
    pushDevicePidToPages();
    if (!m_hidService || m_hidService->validatedProductId() == 0)
        return;
    if (!m_loginController->eqApi()) {
        qWarning() << "HeadphonesDevice::wireNetworkServices: LoginController has no EqApi";
        return;
    }
    EarphoneApi::EqApi *eqApi = m_loginController->eqApi();
    if (EQOfficialPresetContent *official = m_contentsBar->officialPresets()) {
        official->setEqApi(eqApi);
        official->setPlaceholderMode(false);
    }
    if (EQCloudSharingContent *cloud = m_contentsBar->cloudPage()) {
        cloud->setEqApi(eqApi);
        cloud->setLoginController(m_loginController);
        cloud->resetCloudList();
    }
    for (EQCustomContent *custom : {m_contentsBar->headsetEqualizer(), m_contentsBar->microphoneEqualizer()}) {
        if (custom) {
            custom->setEqApi(eqApi);
            custom->setLoginController(m_loginController);
        }
    }
}

// Copies only what is known. Blank names and versions and a tone level outside 1 to 7 are skipped,
// so the pages keep what they show instead of being emptied.
void HeadphonesDevice::refreshMoreSettingsPage()
{
    if (!m_contentsBar)
        return;
    const QString name = m_headsetName.trimmed();
    // The sidebar's card follows the headset's name as the pages do.
    if (m_settingsBar && !name.isEmpty())
        m_settingsBar->setDeviceName(name);
    if (MicrophoneConfigurationContent *microphone = m_contentsBar->microphonePage(); microphone && !name.isEmpty())
        microphone->setDeviceName(name);
    MoreSettingsContent *more = m_contentsBar->moreSettingsPage();
    if (!more)
        return;
    if (!name.isEmpty())
        more->setDeviceName(name);
    if (m_toneLevel >= 1 && m_toneLevel <= 7)
        more->setPromptToneVolumeLevel(m_toneLevel);
    if (!m_headsetFirmwareVersion.trimmed().isEmpty())
        more->setHeadphoneFirmwareVersion(m_headsetFirmwareVersion.trimmed());
    if (!m_receiverFirmwareVersion.trimmed().isEmpty())
        more->setReceiverFirmwareVersion(m_receiverFirmwareVersion.trimmed(), QStringLiteral("-"));
    refreshFirmwareVersions();
}

// The update details and the badges are set from the same two flags, so they cannot disagree.
void HeadphonesDevice::refreshMoreFirmwareSection(bool sectionVisible)
{
    MoreSettingsContent *more = m_contentsBar ? m_contentsBar->moreSettingsPage() : nullptr;
    if (!more)
        return;
    more->setFirmwareSectionVisible(sectionVisible);
    more->setHeadphoneUpdateInfo(m_headsetUpdateAvailable, m_latestHeadsetVersion);
    more->setReceiverUpdateInfo(m_receiverUpdateAvailable, m_latestReceiverVersion);
    more->setHeadphoneUpdateBadge(m_headsetUpdateAvailable);
    more->setReceiverUpdateBadge(m_receiverUpdateAvailable);
}

// Changes the page only. The stored versions remain, and refreshMoreSettingsPage writes them back
// if they are not blank.
void HeadphonesDevice::clearMoreFirmwareVersions()
{
    if (MoreSettingsContent *more = m_contentsBar ? m_contentsBar->moreSettingsPage() : nullptr) {
        more->setHeadphoneFirmwareVersion(QStringLiteral("-"));
        more->setReceiverFirmwareVersion(QStringLiteral("-"), QString());
    }
}

bool HeadphonesDevice::firmwareCoordinatorAvailable() const { return m_otaCoordinator != nullptr; }

// An update can be under way in three places: the window's own flag, the manual coordinator or the
// recovery coordinator. One of them is enough.
bool HeadphonesDevice::firmwareUpdateRunning() const
{
    return m_otaInProgress || (m_otaCoordinator && m_otaCoordinator->isBusy())
           || (m_recoveryCoordinator && m_recoveryCoordinator->isBusy());
}

// Needs a coordinator, which firmwareCoordinatorAvailable tells beforehand; it is not tested here.
// The target is the number of a ManualFirmwareOtaCoordinator::Target. onManualOtaFinished releases
// the inhibitor taken here.
void HeadphonesDevice::startFirmwareUpgrade(int target, const QString &url, const QString &newest,
                                            const QString &current, const QString &productId)
{
    // Shutdown or sleep now would leave the device half-written.
    if (m_shutdownInhibitor)
        m_shutdownInhibitor->acquire(tr("固件升级进行中"));
    m_otaCoordinator->startUpgrade(OtaModule::ManualFirmwareOtaCoordinator::Target(target), url, newest, current,
                                   productId);
}

// Ends an update whether it succeeded or not: the running flag and the inhibitor go first, then
// the pages are refreshed and the device is asked again.
void HeadphonesDevice::onManualOtaFinished(bool success, int target)
{
    m_otaInProgress = false;
    if (m_shutdownInhibitor)
        m_shutdownInhibitor->release();
    if (success && target == OtaModule::ManualFirmwareOtaCoordinator::Receiver && m_pendingReceiverUpdate) {
        m_pendingReceiverUpdate = false;
        refreshFirmwareVersions();
    }
    if (success && target == OtaModule::ManualFirmwareOtaCoordinator::Headset) {
        // The headset restarts: what it said before no longer holds.
        m_awaitingDeviceInfoAfterOta = true;
        // An unknown link makes deviceReady false until the headset reports again. The protocol
        // and endpoint flags stay, as only the headset's own data is dropped.
        m_headsetLinked = false;
        m_headsetLinkKnown = false;
        m_batteryPercent = -1;
        m_headsetName.clear();
        m_shownBattery = -1;
        m_shownName.clear();
        m_deviceInfoComplete = false;
        refreshMoreSettingsPage();
        refreshConnectionScreen();
        // Forced, so the boot page appears even over settings or profile.
        updatePageForDeviceState(true);
    } else {
        refreshMoreSettingsPage();
    }
    if (m_hidService) {
        // Tested when the timer fires, not now: a headset that has not reported its link by then
        // gets no basic query, but the firmware information is requested either way.
        QTimer::singleShot(1500, this, [this] {
            if (deviceReady() && m_headsetLinked)
                m_hidService->queryBasicInfoTypes(QByteArray("\x02\x04\x05\x06", 4));
            queryFirmwareInfo(false);
        });
    } else {
        queryFirmwareInfo(false);
    }
    // What waited for the update runs now.
    if (m_quitAfterFirmwareUpdate) {
        m_quitAfterFirmwareUpdate = false;
        QTimer::singleShot(0, this, &HeadphonesDevice::quitApplicationFully);
    } else if (m_updateCheckAfterFirmwareUpdate) {
        m_updateCheckAfterFirmwareUpdate = false;
        QTimer::singleShot(0, this, &HeadphonesDevice::runAutomaticUpdateCheck);
    }
}
