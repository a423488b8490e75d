// After an equalizer answer that was lost or came too late, or a factory
// reset whose outcome is unknown: the headset is asked for the curve it
// holds, and the page shows that selection.
#include "app/window/HeadphonesDevice.h"

#include "app/devicepage/EquipmentContentsBar.h"
#include "eq/EQPayloadMapper.h"
#include "eq/EQPresetDocument.h"
#include "eq/ui/custom/EQCustomContent.h"
#include "eq/ui/official/EqPresetCardPanel.h" // completes the page header
#include "eq/ui/official/EQOfficialPresetContent.h"

#include <QJsonArray>

#include <utility>

using Source = EQActiveProfileCoordinator::Source;

namespace {

// The held curve as a slot's bands, read by the page's own document rules.
EQSlotBands bandsOf(const HeadsetProtocol::EQData &held)
{
    QJsonArray freq, q, sound, type;
    for (int i = 0; i < EQPresetDocument::kBandCount; ++i) {
        const bool band = i < held.bandCount && i < held.frequencies.size();
        freq.append(EQPresetDocument::formatFrequency(band ? held.frequencies[i] : 0));
        sound.append(EQPresetDocument::formatGain(band ? held.gains.value(i) / 100.0 : 0.0));
        q.append(EQPresetDocument::formatQ(band ? held.qValues.value(i) / 100.0 : 0.7));
        type.append(QString::number(band ? held.filterTypes.value(i, 1) : 1));
    }
    QJsonObject document{{QStringLiteral("freq"), freq},
                         {QStringLiteral("q"), q},
                         {QStringLiteral("sound"), sound},
                         {QStringLiteral("type"), type}};
    EQSlotBands bands;
    EQPresetDocument::parsePresetBands(document, bands);
    return bands;
}

} // namespace

void HeadphonesDevice::askHeadsetEq()
{
    if (!m_hidService)
        return;
    m_eqAskPending = true;
    askHeadsetAgain(kEqInfo);
}

bool HeadphonesDevice::selectionHolds(Source source, const QString &id, const HeadsetProtocol::EQData &held) const
{
    if (source == EQActiveProfileCoordinator::None || id.trimmed().isEmpty())
        return false;
    QString error;
    const std::optional<HeadsetProtocol::EQData> data = lookupEqData(source, id.trimmed(), &error);
    return data && *data == held;
}

bool HeadphonesDevice::selectionHolding(const HeadsetProtocol::EQData &held, Source *source, QString *id) const
{
    EquipmentContentsBar *bar = contentsBar();
    EQActiveProfileCoordinator *coordinator = bar ? bar->coordinator() : nullptr;
    if (!coordinator)
        return false;
    const int customBase = EQPayloadMapper::kCustomPresetIndexBase;
    if (held.index >= customBase && held.index < customBase + EQPresetDocument::kSlotCount) {
        // A custom index names its slot, whatever curve the slot has now.
        if (!bar->headsetEqualizer())
            return false;
        *source = EQActiveProfileCoordinator::Custom;
        *id = QString::number(held.index - customBase);
        return true;
    }
    const std::pair<Source, QString> known[] = {{coordinator->source(), coordinator->activeId().trimmed()},
                                                {m_confirmedSource, m_confirmedId},
                                                {m_lastFailedEq.source, m_lastFailedEq.id}};
    for (const auto &[s, i] : known) {
        if (selectionHolds(s, i, held)) {
            *source = s;
            *id = i.trimmed();
            return true;
        }
    }
    if (EQOfficialPresetContent *official = bar->officialPresets()) {
        for (Source s : {EQActiveProfileCoordinator::OfficialBasic, EQActiveProfileCoordinator::OfficialGame}) {
            for (const QString &i : official->effectIds(s)) {
                if (selectionHolds(s, i, held)) {
                    *source = s;
                    *id = i;
                    return true;
                }
            }
        }
    }
    return false;
}

void HeadphonesDevice::onHeadsetEqReported(const HeadsetProtocol::EQData &held)
{
    if (m_shuttingDown || !std::exchange(m_eqAskPending, false))
        return;
    const bool afterReset = std::exchange(m_resetOutcomeUnknown, false);
    // A send on its way, or about to go, is answered by itself.
    if (m_eqSendInFlight || m_eqWantedQueued || m_realtimeQueued || m_factoryResetPending)
        return;
    EquipmentContentsBar *bar = contentsBar();
    EQActiveProfileCoordinator *coordinator = bar ? bar->coordinator() : nullptr;
    if (!coordinator)
        return;
    Source source = EQActiveProfileCoordinator::None;
    QString id;
    if (!selectionHolding(held, &source, &id)) {
        // Not a curve the window knows: after a reset it is the reset's own.
        if (afterReset && !selectionHolds(coordinator->source(), coordinator->activeId(), held))
            selectDefaultEqAfterReset();
        return;
    }
    if (source == EQActiveProfileCoordinator::Custom) {
        // The slot keeps the curve the headset plays, not an edit it never took.
        EQCustomContent *page = bar->headsetEqualizer();
        if (!selectionHolds(source, id, held))
            page->restoreSlotCurve(id.toInt(), bandsOf(held));
        m_confirmedPayload = customSlotPayload(id.toInt());
    } else {
        m_confirmedPayload.clear();
    }
    m_confirmedSource = source;
    m_confirmedId = id;
    m_eqRevertInProgress = true;
    coordinator->setActiveSelection(source, id);
    m_eqRevertInProgress = false;
}
