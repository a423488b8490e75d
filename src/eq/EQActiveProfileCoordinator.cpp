/*
 * Restores the saved selection at construction, then handles a change in a fixed order: compare,
 * store in memory, persist, announce. Clearing uses the same setter, so clearing an empty
 * selection stays silent.
 */
#include "eq/EQActiveProfileCoordinator.h"

#include "platform/SettingsStore.h"

namespace {

const QString kSourceKey = QStringLiteral("eq/activeSelection/source");
const QString kIdKey = QStringLiteral("eq/activeSelection/id");

} // namespace

EQActiveProfileCoordinator::EQActiveProfileCoordinator(QObject *parent)
    : QObject(parent)
{
    load();
}

void EQActiveProfileCoordinator::load()
{
    // A half-written or invalid pair is ignored in memory only; the store is
    // left for the next accepted change to overwrite.
    const Platform::SettingsStore &settings = Platform::SettingsStore::global();
    bool ok = false;
    const int stored = settings.value(kSourceKey, 0).toInt(&ok);
    // The range is checked before the cast below, so a stored 5 or -1 leaves the selection at
    // None.
    if (!ok || stored < None || stored > Custom)
        return;
    const QString id = settings.value(kIdKey).toString().trimmed();
    if (stored == None || id.isEmpty())
        return;
    m_source = static_cast<Source>(stored);
    m_id = id;
}

void EQActiveProfileCoordinator::setActiveSelection(Source source, const QString &id)
{
    const QString trimmed = id.trimmed();
    if (source == m_source && trimmed == m_id)
        return;
    m_source = source;
    m_id = trimmed;

    Platform::SettingsStore &settings = Platform::SettingsStore::global();
    // An incomplete pair is stored as no keys at all, which load() reads back as None with an
    // empty id.
    if (source == None || trimmed.isEmpty()) {
        settings.remove(kSourceKey);
        settings.remove(kIdKey);
    } else {
        settings.setValue(kSourceKey, int(source));
        settings.setValue(kIdKey, trimmed);
    }
    // Emitted last, so a slot calling source() or activeId() already sees the new pair.
    emit activeSelectionChanged(m_source, m_id);
}

void EQActiveProfileCoordinator::clearActiveSelection()
{
    setActiveSelection(None, QString());
}
