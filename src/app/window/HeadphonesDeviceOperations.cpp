// Device settings sent to the headset, optimistically, with the page put
// back when the headset refuses.
#include "app/window/HeadphonesDevice.h"

#include "app/devicepage/EquipmentContentsBar.h"
#include "pages/microphone/MicrophoneConfigurationContent.h"
#include "pages/more/MoreSettingsContent.h"
#include "pages/surround/VirtualSurroundContent.h"
#include "protocol/HidProtocolService.h"

#include <QStackedWidget>

#include <algorithm>

// Packs the whole surround state into one request, so changing one setting sends the others along
// with it. Callers write their new value into the member first, because the config is read from
// the members. False means either no service or a refused send, and callers roll back the same way
// for both.
bool HeadphonesDevice::sendSurroundConfig()
{
    if (!m_hidService)
        return false;
    HeadsetProtocol::SurroundSoundConfig config;
    config.enabled = m_surroundEnabled ? 1 : 0;
    // Clamped before the narrowing cast: -1 goes out as 0, where a bare cast to quint8 would give
    // 255.
    config.mode = quint8(std::clamp(m_surroundMode, 0, 2));
    config.position = 0;
    config.roomSize = quint8(std::clamp(m_surroundRoomSize, 0, 2));
    return m_hidService->sendSurroundSound(config);
}

// A report from the headset replaces both the shown and the confirmed values, even while a request
// is pending. The pending flag is left for the set answer to clear.
void HeadphonesDevice::onSurroundSoundConfigChanged(const HeadsetProtocol::SurroundSoundConfig &config)
{
    if (m_shuttingDown)
        return;
    // Has to come before showSurroundOnPage, which reads the members written here.
    confirmSurround(config);
    m_surroundReported = true;
    showSurroundOnPage();
}

// Before the pages exist their wiring shows it.
void HeadphonesDevice::showSurroundOnPage()
{
    if (VirtualSurroundContent *page = m_contentsBar ? m_contentsBar->surroundPage() : nullptr) {
        page->setFeatureEnabled(m_surroundEnabled);
        page->setModeIndex(m_surroundMode);
        page->setRoomSizeIndex(m_surroundRoomSize);
    }
}

void HeadphonesDevice::onSurroundSoundSetSucceeded(const HeadsetProtocol::SurroundSoundConfig &config)
{
    if (m_shuttingDown)
        return;
    confirmSurround(config);
    m_surroundPending = false;
}

// Puts back the switch and the room size, the two values that have a confirmed copy. The mode has
// none, so it stays as it is.
void HeadphonesDevice::onSurroundSoundSetFailed(const HeadsetProtocol::SurroundSoundConfig &, const QString &)
{
    if (m_shuttingDown)
        return;
    m_surroundPending = false;
    m_surroundEnabled = m_confirmedSurroundEnabled;
    m_surroundRoomSize = m_confirmedSurroundRoomSize;
    if (VirtualSurroundContent *page = contentsBar() ? contentsBar()->surroundPage() : nullptr) {
        page->setFeatureEnabled(m_surroundEnabled);
        page->setRoomSizeIndex(m_surroundRoomSize);
    }
    // A time-out says nothing of what the headset did: its late answer is
    // dropped, so its state is asked for again.
    askHeadsetAgain(kSurroundInfo);
}

// The new value is stored before the send, since sendSurroundConfig reads it from the member. If
// the send is accepted, the success or failure handler settles it later.
void HeadphonesDevice::onSurroundFeatureChanged(bool enabled)
{
    if (m_shuttingDown)
        return;
    m_surroundEnabled = enabled;
    m_surroundPending = true;
    if (sendSurroundConfig())
        return;
    // Refused (one already on its way): back to what the headset confirmed,
    // not to the value of the request in flight.
    m_surroundPending = false;
    m_surroundEnabled = m_confirmedSurroundEnabled;
    if (VirtualSurroundContent *page = contentsBar() ? contentsBar()->surroundPage() : nullptr)
        page->setFeatureEnabled(m_surroundEnabled);
}

void HeadphonesDevice::onSurroundRoomSizeChanged(int index)
{
    // Room sizes are 0 to 2; any other index is dropped before it can reach the member.
    if (m_shuttingDown || index < 0 || index > 2)
        return;
    m_surroundRoomSize = index;
    m_surroundPending = true;
    if (sendSurroundConfig())
        return;
    m_surroundPending = false;
    m_surroundRoomSize = m_confirmedSurroundRoomSize;
    if (VirtualSurroundContent *page = contentsBar() ? contentsBar()->surroundPage() : nullptr)
        page->setRoomSizeIndex(m_surroundRoomSize);
}

// Takes over the headset's values as the new fallback for later refusals. Mode and room size are
// stored as reported, and sendSurroundConfig clamps them when they next go out.
void HeadphonesDevice::confirmSurround(const HeadsetProtocol::SurroundSoundConfig &config)
{
    m_surroundEnabled = m_confirmedSurroundEnabled = config.enabled != 0;
    m_surroundMode = config.mode;
    m_surroundRoomSize = m_confirmedSurroundRoomSize = config.roomSize;
}

void HeadphonesDevice::askHeadsetAgain(char infoType)
{
    // The query takes a list of type bytes; this one holds a single entry.
    if (m_hidService)
        m_hidService->queryBasicInfoTypes(QByteArray(1, infoType));
}

void HeadphonesDevice::onNoiseReductionChangeRequested(bool enabled)
{
    if (m_shuttingDown || !m_hidService)
        return;
    MicrophoneConfigurationContent *page = contentsBar() ? contentsBar()->microphonePage() : nullptr;
    if (!page)
        return;
    // Set before the send and left set when the send is accepted. Only a refused send is undone
    // here, by flipping the switch to the opposite of what was asked.
    page->setNoiseReductionBusy(true);
    if (!m_hidService->sendMicDenoising(enabled)) {
        page->setNoiseReductionChecked(!enabled);
        page->setNoiseReductionBusy(false);
    }
}

// Takes any level from 1 to 7 as the current one, but ends the pending request only on a match.
// With 5 requested, a report of 3 updates the level and keeps waiting; a report of 5 clears the
// request.
void HeadphonesDevice::onToneVolumeReported(int level)
{
    if (m_shuttingDown || level < 1 || level > 7)
        return;
    m_toneLevel = level;
    if (m_tonePending && level == m_requestedToneLevel) {
        m_tonePending = false;
        m_requestedToneLevel = -1;
        m_previousToneLevel = -1;
    }
    refreshMoreSettingsPage();
}

void HeadphonesDevice::onDeviceNameSetSucceeded(const QString &name)
{
    if (m_shuttingDown)
        return;
    // A blank name in the answer keeps the one requestDeviceRename already put in place.
    if (!name.trimmed().isEmpty())
        m_headsetName = name.trimmed();
    m_renamePending = false;
    m_pendingName.clear();
    m_previousName.clear();
    refreshConnectionScreen();
    refreshMoreSettingsPage();
}

void HeadphonesDevice::onDeviceNameSetFailed(const QString &, const QString &)
{
    if (m_shuttingDown)
        return;
    // Copied out first, because the members are cleared before the name is restored.
    const QString previous = m_previousName.trimmed();
    m_renamePending = false;
    m_pendingName.clear();
    m_previousName.clear();
    if (!previous.isEmpty())
        m_headsetName = previous;
    refreshMoreSettingsPage();
    askHeadsetAgain(kNameInfo);
}

void HeadphonesDevice::onFactoryResetSucceeded()
{
    if (m_shuttingDown)
        return;
    m_factoryResetPending = false;
    selectDefaultEqAfterReset();
}

// Shows the new name at once and keeps the old one in m_previousName, from which
// onDeviceNameSetFailed restores it.
void HeadphonesDevice::requestDeviceRename(const QString &requested)
{
    if (m_shuttingDown || !m_hidService)
        return;
    const QString name = requested.trimmed();
    if (name.isEmpty())
        return;
    // While a rename is pending, m_headsetName already holds the wanted name. That case must go on
    // to the block below so the page's text is put right.
    if (name == m_headsetName && !m_renamePending)
        return;
    MoreSettingsContent *more = contentsBar() ? contentsBar()->moreSettingsPage() : nullptr;
    if (m_renamePending) {
        // One rename at a time: the page shows the one on its way.
        if (more && !m_pendingName.isEmpty())
            more->setDeviceName(m_pendingName);
        return;
    }
    const QString previous = m_headsetName;
    if (m_hidService->sendDeviceName(name)) {
        m_renamePending = true;
        m_pendingName = name;
        m_previousName = previous;
        m_headsetName = name;
        refreshConnectionScreen();
        refreshMoreSettingsPage();
    } else if (more && !previous.trimmed().isEmpty()) {
        more->setDeviceName(previous);
    }
}

// Unlike the rename, m_toneLevel is not changed ahead of the headset; it moves when
// onToneVolumeReported brings a level. During a pending request the page is set back to the level
// already asked for.
void HeadphonesDevice::onPromptToneVolumeChanged(int level)
{
    if (m_shuttingDown || !m_hidService || level < 1 || level > 7)
        return;
    MoreSettingsContent *more = contentsBar() ? contentsBar()->moreSettingsPage() : nullptr;
    if (m_tonePending) {
        if (more && m_requestedToneLevel >= 1 && m_requestedToneLevel <= 7
            && more->promptToneVolumeLevel() != m_requestedToneLevel)
            more->setPromptToneVolumeLevel(m_requestedToneLevel);
        return;
    }
    if (level == m_toneLevel)
        return;
    if (m_hidService->sendSetToneVolume(level)) {
        m_tonePending = true;
        m_requestedToneLevel = level;
        m_previousToneLevel = m_toneLevel;
    } else if (more && m_toneLevel >= 1 && m_toneLevel <= 7) {
        more->setPromptToneVolumeLevel(m_toneLevel);
    }
}

void HeadphonesDevice::onToneVolumeSetFailed(int)
{
    if (m_shuttingDown)
        return;
    // The level is only ever taken from the headset: it is the confirmed one,
    // newer than the one noted when the request left.
    const int back = (m_toneLevel >= 1 && m_toneLevel <= 7) ? m_toneLevel : m_previousToneLevel;
    m_tonePending = false;
    m_requestedToneLevel = -1;
    m_previousToneLevel = -1;
    MoreSettingsContent *more = contentsBar() ? contentsBar()->moreSettingsPage() : nullptr;
    if (more && back >= 1 && back <= 7)
        more->setPromptToneVolumeLevel(back);
    askHeadsetAgain(kToneInfo);
}

void HeadphonesDevice::onRestoreFactoryRequested()
{
    if (m_shuttingDown || !m_hidService || m_factoryResetPending)
        return;
    // The flag is raised only for an accepted send, so a refused reset can be tried again at once.
    // While raised, it blocks a second one.
    if (m_hidService->sendFactoryReset())
        m_factoryResetPending = true;
}
