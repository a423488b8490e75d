// The active equalizer on its way to the headset: lookup, mapping, one send
// in flight, the newest wanted selection queued behind it, and the 200 ms
// re-send of an edited custom slot.
#include "app/window/HeadphonesDevice.h"

#include "app/devicepage/EquipmentContentsBar.h"
#include "cloud/page/EQCloudSharingContent.h"
#include "eq/EQPayloadMapper.h"
#include "eq/ui/custom/EQCustomContent.h"

#include <QJsonDocument>
#include "eq/ui/official/EqPresetCardPanel.h" // completes the page header
#include "eq/ui/official/EQOfficialPresetContent.h"
#include "protocol/HidProtocolService.h"

#include <QStackedWidget>
#include <QTimer>

#include <utility>

using Source = EQActiveProfileCoordinator::Source;

// Turns the selected preset into an EQData and follows each send until its outcome is known.
// sendActiveEq starts a send or parks the request in m_eqWanted; onEqSendSucceeded and
// onEqSendFailed close it, record or restore the confirmed selection, and start what waits through
// zero-delay timers. Edits take a second path: resendEqIfActive stores them and restarts a timer,
// and sendActiveEqRealtime passes them to the same sendActiveEq. m_eqRevertInProgress and
// m_resetSelectionInProgress mark selections set by this code itself, so that showing them sends
// nothing.
std::optional<HeadsetProtocol::EQData> HeadphonesDevice::lookupEqData(Source source, const QString &id,
                                                                        QString *error) const
{
    // The contents bar must exist and error must not be null, as both are dereferenced without a
    // test; sendActiveEq checks the bar before it calls.
    switch (source) {
    case EQActiveProfileCoordinator::OfficialBasic:
    case EQActiveProfileCoordinator::OfficialGame: {
        EQOfficialPresetContent *page = contentsBar()->officialPresets();
        EarphoneApi::EQEffect effect;
        if (!page || !page->effectById(source, id, effect)) {
            *error = QStringLiteral("official preset not found");
            return std::nullopt;
        }
        return EQPayloadMapper::mapOfficialPresetToEqData(effect, error);
    }
    case EQActiveProfileCoordinator::CloudDownload: {
        EQCloudSharingContent *page = contentsBar()->cloudPage();
        EarphoneApi::CloudEQItem item;
        if (!page || !page->findCloudItemById(id, item)) {
            *error = QStringLiteral("cloud preset not found");
            return std::nullopt;
        }
        return EQPayloadMapper::mapCloudPresetToEqData(item, error);
    }
    case EQActiveProfileCoordinator::Custom: {
        bool ok = false;
        // An id such as "3" gives slot 3, while "abc" clears ok. Whether the slot exists is left
        // to slotPreset.
        const int index = id.toInt(&ok, 10);
        if (!ok) {
            *error = QStringLiteral("custom active id is not a valid sort index");
            return std::nullopt;
        }
        EQCustomContent *page = contentsBar()->headsetEqualizer();
        QJsonObject preset;
        if (!page || !page->slotPreset(index, preset)) {
            *error = QStringLiteral("custom slot not found");
            return std::nullopt;
        }
        return EQPayloadMapper::mapCustomPresetJsonToEqData(preset, error);
    }
    default:
        *error = QStringLiteral("no preset");
        return std::nullopt;
    }
}

// realtime and payload do not change what is sent: the curve is looked up from its page at the
// moment of sending. They only travel with the request so that onEqSendSucceeded can record the
// payload as confirmed.
void HeadphonesDevice::sendActiveEq(Source source, const QString &id, bool realtime, const QByteArray &payload)
{
    const QString trimmed = id.trimmed();
    if (!m_hidService || source == EQActiveProfileCoordinator::None || trimmed.isEmpty() || !contentsBar())
        return;
    if (m_eqSendInFlight) {
        // Only the newest wish waits; it goes when the outstanding answer comes.
        m_eqWantedQueued = true;
        m_eqWanted = {source, trimmed, realtime, payload};
        return;
    }
    // Set before the lookup, because onEqSendFailed returns at once when no send is in flight. A
    // failed lookup would otherwise leave the unsent preset showing as active.
    m_inFlight = {source, trimmed, realtime, payload};
    m_eqSendInFlight = true;
    QString error;
    const std::optional<HeadsetProtocol::EQData> data = lookupEqData(source, trimmed, &error);
    // A preset that cannot be found or mapped never shows as active while
    // the headset keeps another curve: it fails like a refused send.
    if (!data) {
        onEqSendFailed(error);
        return;
    }
    // m_eqSendAccepted is set only when the transport took the send. A later failure then leaves
    // open what the headset holds, whereas a refusal here means the curve never left.
    if (m_hidService->sendEqSettings(*data))
        m_eqSendAccepted = true;
    else
        onEqSendFailed(QStringLiteral("transport not ready"));
}

void HeadphonesDevice::onActiveEqSelectionChanged(Source source, const QString &id)
{
    // A selection put back by revertEqSelection would otherwise go out as a new send and, if that
    // failed too, be reverted again.
    if (m_eqRevertInProgress || m_resetSelectionInProgress)
        return;
    sendActiveEq(source, id, false, {});
}

void HeadphonesDevice::sendWantedEq()
{
    // This runs from a zero-delay timer, so a reset may have dropped the wish since, or another
    // send may have started. In the second case the wish stays queued and is taken up after that
    // send's answer.
    if (!m_eqWantedQueued || m_eqSendInFlight)
        return;
    m_eqWantedQueued = false;
    const EqSelection wanted = m_eqWanted;
    EQActiveProfileCoordinator *coordinator = contentsBar() ? contentsBar()->coordinator() : nullptr;
    // Still what the user has chosen? Otherwise a newer change is on its way.
    if (coordinator && (coordinator->source() != wanted.source || coordinator->activeId().trimmed() != wanted.id))
        return;
    sendActiveEq(wanted.source, wanted.id, wanted.realtime, wanted.payload);
}

void HeadphonesDevice::onEqSendSucceeded()
{
    if (!m_eqSendInFlight)
        return;
    m_eqSendInFlight = false;
    m_eqSendAccepted = false;
    // Empty when a factory reset made the send void: it confirms nothing.
    const EqSelection answered = std::exchange(m_inFlight, {});
    if (answered.source != EQActiveProfileCoordinator::None) {
        m_confirmedSource = answered.source;
        m_confirmedId = answered.id;
        // sendActiveEqRealtime compares later edits with this payload. A plain selection carries
        // none and leaves the old value alone.
        if (answered.realtime && !answered.payload.isEmpty())
            m_confirmedPayload = answered.payload;
    }
    // The waiting selection is posted before the waiting edit. If it starts a send,
    // sendActiveEqRealtime finds that send in flight and rearms its timer instead of sending as
    // well.
    if (m_eqWantedQueued)
        QTimer::singleShot(0, this, &HeadphonesDevice::sendWantedEq);
    if (m_realtimeQueued)
        QTimer::singleShot(0, this, &HeadphonesDevice::sendActiveEqRealtime);
}

// sendActiveEq calls this directly for a failed lookup or a refusing transport, so it can run
// before sendActiveEq has returned.
void HeadphonesDevice::onEqSendFailed(const QString &reason)
{
    Q_UNUSED(reason);
    if (!m_eqSendInFlight)
        return;
    m_eqSendInFlight = false;
    // The headset may have taken a send it never answered in time.
    const bool reachedHeadset = std::exchange(m_eqSendAccepted, false);
    // Kept for selectionHolding: if the headset reports that it holds this curve after all, the
    // failed selection can be shown as active again.
    m_lastFailedEq = std::exchange(m_inFlight, {});
    // selectDefaultEqAfterReset empties m_inFlight but leaves m_eqSendInFlight set, so an
    // outstanding send with source None is one the reset made void.
    const bool voided = m_lastFailedEq.source == EQActiveProfileCoordinator::None;
    if (m_realtimeQueued)
        QTimer::singleShot(0, this, &HeadphonesDevice::sendActiveEqRealtime);
    if (voided) {
        // Asked before a factory reset: the selection shown is the reset's.
        if (m_eqWantedQueued)
            QTimer::singleShot(0, this, &HeadphonesDevice::sendWantedEq);
        return;
    }
    // Only the message is held back on the boot page while device information is incomplete; the
    // revert below still happens.
    const bool silent = m_pageStack && m_pageStack->currentIndex() == BootPage && !m_deviceInfoComplete;
    if (EquipmentContentsBar *bar = silent ? nullptr : contentsBar())
        bar->showFailToast(tr("设备下发失败，已恢复上次配置"), 1000);
    if (m_eqWantedQueued) {
        // The user has moved on: the newer selection's own answer decides.
        QTimer::singleShot(0, this, &HeadphonesDevice::sendWantedEq);
        return;
    }
    // The last confirmed selection shows at once, and the headset's own report may correct it
    // later. Asking is pointless when the send never left, as the headset's curve cannot have
    // changed through it.
    revertEqSelection();
    if (reachedHeadset)
        askHeadsetEq();
}

void HeadphonesDevice::revertEqSelection()
{
    EQActiveProfileCoordinator *coordinator = contentsBar() ? contentsBar()->coordinator() : nullptr;
    if (!coordinator)
        return;
    // The flag has to span the calls below, since onActiveEqSelectionChanged reads it to tell a
    // revert from a user's choice.
    m_eqRevertInProgress = true;
    // With nothing confirmed yet there is no selection to return to, so the failed one is cleared
    // rather than left showing.
    if (m_confirmedSource == EQActiveProfileCoordinator::None || m_confirmedId.trimmed().isEmpty())
        coordinator->clearActiveSelection();
    else
        coordinator->setActiveSelection(m_confirmedSource, m_confirmedId);
    m_eqRevertInProgress = false;
}

void HeadphonesDevice::sendInitialEq()
{
    EQActiveProfileCoordinator *coordinator = m_contentsBar ? m_contentsBar->coordinator() : nullptr;
    if (!coordinator)
        return;
    // The selection shown at the start counts as confirmed before it is sent. If this first send
    // fails, the revert keeps that selection instead of clearing it. With source None,
    // sendActiveEq returns without sending.
    m_confirmedSource = coordinator->source();
    m_confirmedId = coordinator->activeId().trimmed();
    if (!m_eqRevertInProgress && !m_resetSelectionInProgress)
        sendActiveEq(m_confirmedSource, m_confirmedId, false, {});
}

void HeadphonesDevice::resendEqIfActive(Source source, const QString &id, const QByteArray &payload)
{
    EQActiveProfileCoordinator *coordinator = contentsBar() ? contentsBar()->coordinator() : nullptr;
    const QString trimmed = id.trimmed();
    if (source == EQActiveProfileCoordinator::None || trimmed.isEmpty() || !coordinator || m_eqRevertInProgress)
        return;
    // An edit to a slot that is not active needs no send: its curve is read afresh when the slot
    // is selected.
    if (coordinator->source() != source || coordinator->activeId().trimmed() != trimmed)
        return;
    m_realtimeSource = source;
    m_realtimeId = trimmed;
    m_realtimePayload = payload;
    m_realtimeQueued = true;
    if (!m_realtimeTimer) {
        m_realtimeTimer = new QTimer(this);
        m_realtimeTimer->setSingleShot(true);
        connect(m_realtimeTimer, &QTimer::timeout, this, &HeadphonesDevice::sendActiveEqRealtime);
    }
    // Starting a running timer restarts it, so a burst of edits ends in one send with the last
    // payload. With the 200 ms delay, edits at 0, 100 and 180 ms go out together at about 380 ms.
    m_realtimeTimer->start(kRealtimeResendMs);
}

void HeadphonesDevice::sendActiveEqRealtime()
{
    // Both the timer and the zero-delay call after an answer lead here. Whichever comes first
    // clears the flag, and the other then finds nothing to do.
    if (!m_realtimeQueued)
        return;
    if (m_eqSendInFlight) {
        if (m_realtimeTimer)
            m_realtimeTimer->start(kRealtimeResendMs);
        return;
    }
    EQActiveProfileCoordinator *coordinator = contentsBar() ? contentsBar()->coordinator() : nullptr;
    if (!coordinator)
        return;
    // The user has chosen something else since the edit, so sending it would put a curve on the
    // headset that the page no longer shows.
    if (coordinator->source() != m_realtimeSource || coordinator->activeId().trimmed() != m_realtimeId) {
        m_realtimeQueued = false;
        m_realtimePayload.clear();
        return;
    }
    // The same content was confirmed before, for example after an edit was undone within the
    // delay. An empty payload never counts as equal and is sent.
    if (!m_realtimePayload.isEmpty() && m_realtimePayload == m_confirmedPayload) {
        m_realtimeQueued = false;
        return;
    }
    m_realtimeQueued = false;
    sendActiveEq(m_realtimeSource, m_realtimeId, true, m_realtimePayload);
}

void HeadphonesDevice::selectDefaultEqAfterReset()
{
    EquipmentContentsBar *bar = contentsBar();
    if (m_shuttingDown || !bar)
        return;
    EQActiveProfileCoordinator *coordinator = bar->coordinator();
    EQOfficialPresetContent *official = bar->officialPresets();
    if (!coordinator || !official)
        return;
    QString id = official->firstEffectId().trimmed();
    // When the page names no first preset, id 1 is used, so the selection and the confirmed id are
    // not left empty.
    if (id.isEmpty())
        id = QStringLiteral("1");
    m_resetSelectionInProgress = true;
    coordinator->setActiveSelection(EQActiveProfileCoordinator::OfficialBasic, id);
    m_resetSelectionInProgress = false;
    // The headset's own reset state is that preset: nothing is sent.
    m_confirmedSource = EQActiveProfileCoordinator::OfficialBasic;
    m_confirmedId = id;
    // A send still on its way was asked before the reset; its answer says
    // nothing of what the headset holds now.
    m_inFlight = {};
    // m_eqSendInFlight stays set, so a selection made now waits until the old send is closed.
    // Queued edits and wishes date from before the reset and would overwrite the headset's reset
    // curve.
    m_realtimeQueued = false;
    m_eqWantedQueued = false;
    m_realtimePayload.clear();
    if (m_realtimeTimer)
        m_realtimeTimer->stop();
}

// The result is compared byte for byte with m_confirmedPayload. QJsonObject keeps its keys sorted,
// so equal slots give equal bytes. A missing page or slot gives an empty array.
QByteArray HeadphonesDevice::customSlotPayload(int sortIndex) const
{
    EQCustomContent *page = contentsBar() ? contentsBar()->headsetEqualizer() : nullptr;
    QJsonObject preset;
    if (!page || !page->slotPreset(sortIndex, preset))
        return {};
    return QJsonDocument(preset).toJson(QJsonDocument::Compact);
}

void HeadphonesDevice::onCustomPresetImported(int sortIndex)
{
    EQActiveProfileCoordinator *coordinator = contentsBar() ? contentsBar()->coordinator() : nullptr;
    // Slots run from 0 to 9; any other index is ignored.
    if (sortIndex < 0 || sortIndex > 9 || !coordinator)
        return;
    const QString id = QString::number(sortIndex);
    if (coordinator->source() == EQActiveProfileCoordinator::Custom && coordinator->activeId().trimmed() == id) {
        // The imported content goes out even if it equals what was sent before.
        m_confirmedPayload.clear();
        resendEqIfActive(EQActiveProfileCoordinator::Custom, id, customSlotPayload(sortIndex));
        return;
    }
    // Selecting the slot is enough here: onActiveEqSelectionChanged sends the curve of a newly
    // chosen selection.
    coordinator->setActiveSelection(EQActiveProfileCoordinator::Custom, id);
}
