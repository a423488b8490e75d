// Firmware versions on offer for the connected device, the update marks and
// the upgrade offer. Every answer is tied to the device it was asked for.
#include "app/window/HeadphonesDevice.h"

#include "api/ApiErrorText.h"
#include "api/FirmwareApi.h"
#include "api/FirmwareVersion.h"
#include "api/LoginController.h"
#include "app/devicepage/EquipmentContentsBar.h"
#include "app/devicepage/EquipmentSettingsBar.h"
#include "ui/scaling/ModalDimScope.h"
#include "ui/scaling/UiScale.h"
#include "ui/updates/UpdateAvailableDialog.h"
#include "ota/engine/OtaUpgradeManager.h"
#include "ota/ui/ManualFirmwareOtaCoordinator.h"
#include "ota/engine/OtaSessionRunner.h"
#include "ota/ui/PendingReceiverProbe.h"
#include "ota/ui/PendingReceiverUpdate.h"
#include "protocol/HidProtocolService.h"
#include "protocol/VidPidKey.h"
#include "update/UpdateInfo.h"

#include <QDateTime>
#include <QDialog>
#include <QThread>

#include <atomic>
#include <memory>

#include <optional>

// Compares the firmware reported by the headset and receiver with what the server offers, and
// leads the user from a badge to the start of an upgrade. onFirmwareInfoChanged stores the
// reported versions and calls queryFirmwareInfo; the answer is checked against the current device,
// and refreshFirmwareVersions then recomputes the marks. requestFirmwareUpgrade uses the same
// query and lets its answer open offerFirmwareUpgrade. clearDeviceDisplayState raises
// m_deviceGeneration, which ends the validity of earlier queries and open offers. A separate path
// probes for a receiver still waiting for its update and offers the recorded version.
bool HeadphonesDevice::firmwareQueryConditions() const
{
    return deviceReady() && m_headsetLinked;
}

void HeadphonesDevice::onFirmwareInfoChanged(const HeadsetProtocol::FirmwareInfo &info)
{
    if (m_shuttingDown || !m_protocolValidated)
        return;
    // A report may name only one of the two versions. An empty one leaves the stored value
    // standing instead of erasing it.
    if (!info.headsetVersion.trimmed().isEmpty())
        m_headsetFirmwareVersion = info.headsetVersion.trimmed();
    if (!info.dongleVersion.trimmed().isEmpty())
        m_receiverFirmwareVersion = info.dongleVersion.trimmed();
    refreshMoreSettingsPage();
    queryFirmwareInfo(false);
}

// Returns true when a query for this device is under way, whether new or already pending. False
// means nothing was asked, so the caller must not wait for an answer.
bool HeadphonesDevice::queryFirmwareInfo(bool userInitiated)
{
    if (m_shuttingDown || !m_loginController || !m_loginController->firmwareApi() || !m_hidService
        || !m_protocolValidated)
        return false;
    if (!firmwareQueryConditions())
        return false;
    // One known version is enough to ask, since the answer covers both headset and receiver.
    if (m_headsetFirmwareVersion.trimmed().isEmpty() && m_receiverFirmwareVersion.trimmed().isEmpty())
        return false;
    const QString pid = productIdText();
    const QString deviceId = m_hidService->currentDeviceId();
    if (pid.isEmpty() || deviceId.isEmpty())
        return false;
    // A running query for the same device is shared, even by a user's request: its answer serves
    // m_upgradeRequested too. A pending query for another device does not match, and a new one
    // replaces it.
    if (m_firmwareQueryPending && isFirmwareInfoForCurrentDevice(pid))
        return true;
    // This has to come before the query fields are overwritten below, because the check compares
    // the held information with the device of the last query. A background query for the same
    // device keeps the current marks until its answer arrives.
    if (userInitiated || !isFirmwareInfoForCurrentDevice(m_firmwareInfo.requestPid)) {
        m_firmwareInfo = {};
        m_firmwareInfoValid = false;
        refreshFirmwareVersions();
    }
    m_queryPid = pid;
    m_queryDeviceId = deviceId;
    m_queryGeneration = m_deviceGeneration;
    // The query fields and this flag are set before the request goes out, so that even an
    // immediate answer is recognised.
    m_firmwareQueryPending = true;
    m_loginController->firmwareApi()->requestPcFirmwareInfo(pid);
    return true;
}

bool HeadphonesDevice::isFirmwareInfoForCurrentDevice(const QString &pid) const
{
    if (m_shuttingDown || !m_protocolValidated || !m_hidService)
        return false;
    const QString trimmed = pid.trimmed();
    if (trimmed.isEmpty())
        return false;
    // The product id alone does not tell two units of one model apart, so the device id and the
    // generation of the query must match as well. An empty m_queryDeviceId means nothing has been
    // asked since the last clearDeviceDisplayState.
    return trimmed == m_queryPid && trimmed == productIdText() && !m_queryDeviceId.isEmpty()
           && m_queryDeviceId == m_hidService->currentDeviceId() && m_queryGeneration == m_deviceGeneration;
}

void HeadphonesDevice::onPcFirmwareInfoReceived(const EarphoneApi::PcFirmwareInfoResult &result)
{
    // An answer for a device that has since changed is dropped whole. The pending flag is left
    // alone, as it may belong to a newer query.
    if (!m_firmwareQueryPending || !isFirmwareInfoForCurrentDevice(result.requestPid))
        return;
    m_firmwareQueryPending = false;
    m_firmwareInfo = result;
    m_firmwareInfoValid = true;
    m_firmwareInfoTimeMs = QDateTime::currentMSecsSinceEpoch();
    refreshFirmwareVersions();
    if (m_upgradeRequested) {
        // Cleared before the offer, because its dialog runs a nested event loop: another answer
        // arriving there would find the flag still set and open a second offer.
        m_upgradeRequested = false;
        offerFirmwareUpgrade(m_requestedUpgradeTarget);
    }
}

void HeadphonesDevice::onPcFirmwareInfoFailed(int, const QString &message, const QString &requestPid)
{
    if (!m_firmwareQueryPending || !isFirmwareInfoForCurrentDevice(requestPid))
        return;
    m_firmwareQueryPending = false;
    // A failure also discards information from an earlier successful query, so update marks go out
    // until the next answer.
    m_firmwareInfo = {};
    m_firmwareInfoValid = false;
    m_firmwareInfoTimeMs = 0;
    refreshFirmwareVersions();
    // Only a failure the user is waiting on is reported; background queries fail without a
    // message.
    if (m_upgradeRequested) {
        m_upgradeRequested = false;
        // Qt's network texts are English and technical: told in the user's words.
        const QString network = networkErrorUserText(message);
        // An empty result is taken to mean that the message is no known network error, so its own
        // text is shown, or the general sentence below if that is blank.
        const QString text = network.isEmpty() ? message.trimmed() : network;
        showToast(text.isEmpty() ? tr("固件信息获取失败，请稍后重试") : text, 1000);
    }
}

bool HeadphonesDevice::firmwareSectionVisible() const
{
    // The receiver's own firmware section is hidden: it is updated with its headset.
    return !(m_targetPresent && m_hidService && isReceiverDeviceId(m_hidService->currentDeviceId()));
}

void HeadphonesDevice::refreshFirmwareVersions()
{
    // Everything is recomputed from cleared values, so invalid information or a changed device
    // puts all marks out.
    m_headsetUpdateAvailable = false;
    m_receiverUpdateAvailable = false;
    m_latestHeadsetVersion.clear();
    m_latestReceiverVersion.clear();
    if (m_firmwareInfoValid && isFirmwareInfoForCurrentDevice(m_firmwareInfo.requestPid)) {
        m_latestHeadsetVersion = EarphoneApi::normalizeFirmwareVersion(m_firmwareInfo.firmware1Version);
        m_latestReceiverVersion = EarphoneApi::normalizeFirmwareVersion(m_firmwareInfo.firmware2Version);
        const QString headsetNow = EarphoneApi::normalizeFirmwareVersion(m_headsetFirmwareVersion);
        const QString receiverNow = EarphoneApi::normalizeFirmwareVersion(m_receiverFirmwareVersion);
        // The headset is marked only when the offer has both a version and a download address and
        // the headset's own version is known. With 1.3.0 on offer but no version reported, the
        // mark stays off. The receiver follows the same rule with the firmware2 fields.
        if (!m_firmwareInfo.firmware1Version.isEmpty() && !m_firmwareInfo.firmware1Url.isEmpty()
            && !m_latestHeadsetVersion.isEmpty() && !headsetNow.isEmpty())
            m_headsetUpdateAvailable = RemoteUpdate::isNewerVersion(m_latestHeadsetVersion, headsetNow);
        if (!m_firmwareInfo.firmware2Version.isEmpty() && !m_firmwareInfo.firmware2Url.isEmpty()
            && !m_latestReceiverVersion.isEmpty() && !receiverNow.isEmpty())
            m_receiverUpdateAvailable = RemoteUpdate::isNewerVersion(m_latestReceiverVersion, receiverNow);
    }
    const bool sectionVisible = firmwareSectionVisible();
    // A receiver still waiting for its update lights the badge even where the firmware section is
    // hidden.
    if (m_settingsBar)
        m_settingsBar->setMoreSettingsBadgeVisible(
            m_pendingReceiverUpdate || (sectionVisible && (m_headsetUpdateAvailable || m_receiverUpdateAvailable)));
    refreshMoreFirmwareSection(sectionVisible);
}

void HeadphonesDevice::clearDeviceDisplayState()
{
    // Queries and offer dialogs remember the generation they began with, so raising it makes them
    // all fail their later comparison.
    ++m_deviceGeneration;
    m_firmwareQueryPending = false;
    m_queryPid.clear();
    m_queryDeviceId.clear();
    m_firmwareInfo = {};
    m_firmwareInfoValid = false;
    m_firmwareInfoTimeMs = 0;
    m_headsetFirmwareVersion.clear();
    m_receiverFirmwareVersion.clear();
    // A requested upgrade ends with its device; otherwise the next device's first answer would
    // open an offer nobody asked for.
    m_upgradeRequested = false;
    clearMoreFirmwareVersions();
    // Runs last, since it derives the badge and the firmware section from the fields cleared
    // above.
    refreshFirmwareVersions();
}

void HeadphonesDevice::requestFirmwareUpgrade(int target)
{
    if (m_shuttingDown || m_otaInProgress)
        return;
    // Set before the query so that an immediate answer finds it. If no query can run it is taken
    // back, or a later background answer would open the dialog unexpectedly.
    m_upgradeRequested = true;
    m_requestedUpgradeTarget = target;
    if (!queryFirmwareInfo(true)) {
        m_upgradeRequested = false;
        showToast(tr("正在获取固件信息，请稍后重试"), 1000);
    }
}

// Target 0 is the headset with the firmware1 fields; any other value means the receiver with the
// firmware2 fields.
void HeadphonesDevice::offerFirmwareUpgrade(int target)
{
    if (m_shuttingDown || m_otaInProgress)
        return;
    if (!firmwareCoordinatorAvailable()) {
        showToast(tr("固件升级模块不可用"), 1000);
        return;
    }
    if (!(m_firmwareInfoValid && isFirmwareInfoForCurrentDevice(m_firmwareInfo.requestPid))) {
        // This starts a background query only. m_upgradeRequested is not set here, so the user has
        // to choose the upgrade again once the answer is in.
        queryFirmwareInfo(false);
        showToast(tr("正在获取固件信息，请稍后重试"), 1000);
        return;
    }
    const QString newestRaw = target == 0 ? m_firmwareInfo.firmware1Version : m_firmwareInfo.firmware2Version;
    const QString url = target == 0 ? m_firmwareInfo.firmware1Url : m_firmwareInfo.firmware2Url;
    const QString newest = EarphoneApi::normalizeFirmwareVersion(newestRaw);
    const QString current = EarphoneApi::normalizeFirmwareVersion(target == 0 ? m_headsetFirmwareVersion : m_receiverFirmwareVersion);
    if (newestRaw.isEmpty() || url.isEmpty() || newest.isEmpty()) {
        showToast(tr("暂无可用固件更新"), 1000);
        return;
    }
    // An empty version or a dash counts as unknown. There is nothing to compare the offer with, so
    // the device is asked again and the user is told to retry.
    if (current.isEmpty() || current == QLatin1String("-")) {
        if (m_hidService)
            m_hidService->queryBasicInfoTypes(QByteArray("\x04\x05", 2));
        showToast(tr("正在获取固件信息，请稍后重试"), 1000);
        return;
    }
    if (!(target == 0 ? m_headsetUpdateAvailable : m_receiverUpdateAvailable)) {
        showToast(tr("当前已是最新版本"), 1000);
        return;
    }
    // Taken before the dialog opens, to be compared with the state found after it closes.
    const quint64 generation = m_deviceGeneration;
    const QString pid = productIdText();
    std::optional<ModalDimScope> dim;
    if (showModalDim())
        dim.emplace();
    UpdateAvailableDialog dialog(this);
    dialog.useWideLayout();
    dialog.setContent(target == 0 ? tr("耳机固件更新") : tr("接收器固件更新"), tr("更新至版本 %1？").arg(newest),
                      tr("取消"), tr("确定"));
    scaleAndCenterPopup(&dialog, dialog.width(), dialog.height(), 24, this);
    QPointer<HeadphonesDevice> self(this);
    const int result = dialog.exec();
    // Ends the dimming as soon as the dialog returns, whatever the answer, and not only when the
    // method ends.
    dim.reset();
    if (!self || result != QDialog::Accepted)
        return;
    // The nested loop ran: the device or the offer may have changed meanwhile.
    const QString nowRaw = target == 0 ? m_firmwareInfo.firmware1Version : m_firmwareInfo.firmware2Version;
    const QString nowUrl = target == 0 ? m_firmwareInfo.firmware1Url : m_firmwareInfo.firmware2Url;
    // A background answer may have replaced the offer while the dialog was open. If the dialog
    // named 1.3.0 and the information now names 1.4.0, nothing starts, because the user agreed to
    // the other version.
    if (generation != m_deviceGeneration || !m_firmwareInfoValid
        || !isFirmwareInfoForCurrentDevice(m_firmwareInfo.requestPid) || nowRaw != newestRaw || nowUrl != url)
        return;
    // Set before the start, so that further requests and offers return early from here on.
    m_otaInProgress = true;
    startFirmwareUpgrade(target, url, newest, current, pid);
}

void HeadphonesDevice::offerPendingReceiverUpdate()
{
    // One probe at a time, and none while an upgrade runs or the coordinator is unavailable.
    if (m_shuttingDown || m_otaInProgress || (m_pendingReceiverProbe && m_pendingReceiverProbe->isRunning())
        || !firmwareCoordinatorAvailable() || firmwareUpdateRunning())
        return;
    using Probe = OtaModule::PendingReceiverProbe;
    m_pendingReceiverProbe = Probe::start(this, [this](const Probe::Found &found) {
        if (found.kind == Probe::Found::Several) {
            // A receiver in post mode has no identity but its place: with two
            // of them elsewhere, neither is touched.
            showToast(OtaModule::ManualFirmwareOtaCoordinator::failureDetail(
                          QString::fromLatin1(OtaModule::kSeveralReceiversWaiting)),
                      3000);
            return;
        }
        // Any result other than Several or Waiting ends here without a message.
        if (found.kind == Probe::Found::Waiting)
            showPendingReceiverOffer(found.record, found.place);
    });
}

void HeadphonesDevice::showPendingReceiverOffer(const OtaModule::PendingReceiverUpdate &record, const QString &place)
{
    const QString &targetVersion = record.targetVersion;
    // Checked again because the probe reports through a callback, and an upgrade may have begun
    // since it was started.
    if (m_shuttingDown || m_otaInProgress || !firmwareCoordinatorAvailable() || firmwareUpdateRunning())
        return;
    // Set before the dialog and not cleared on cancel, so the badge keeps pointing to the
    // unfinished update after the user declines.
    m_pendingReceiverUpdate = true;
    refreshFirmwareVersions();
    std::optional<ModalDimScope> dim;
    if (showModalDim())
        dim.emplace();
    UpdateAvailableDialog dialog(this);
    dialog.useWideLayout();
    dialog.setContent(tr("接收器固件更新"), tr("更新至版本 %1？").arg(targetVersion), tr("取消"), tr("确定"));
    scaleAndCenterPopup(&dialog, dialog.width(), dialog.height(), 24, this);
    QPointer<HeadphonesDevice> self(this);
    const int result = dialog.exec();
    dim.reset();
    // Unlike offerFirmwareUpgrade, this does not compare the device generation: the target comes
    // from the record and its place, not from the device now connected.
    if (!self || result != QDialog::Accepted || m_shuttingDown || m_otaInProgress || firmwareUpdateRunning())
        return;
    m_otaInProgress = true;
    // The coordinator is given the record and place first, since the arguments of
    // startFirmwareUpgrade do not carry the place.
    m_otaCoordinator->takeRecordedReceiver(record, place);
    // Address, version and product id come from the record, so no server answer is needed. The
    // dash marks the current version as unknown, as in offerFirmwareUpgrade.
    startFirmwareUpgrade(OtaModule::ManualFirmwareOtaCoordinator::Receiver, record.downloadUrl, targetVersion,
                         QStringLiteral("-"), record.productId);
}
