/*
 * Keeps unfinished receiver updates in the settings as one JSON list, oldest first. The public
 * operations take storeMutex, directly or through loadAll; a change reads the list, edits it and
 * writes it back under one lock, so that calls from different threads do not lose each other's
 * entries. readList and writeList take no lock and rely on their caller. The single record is read
 * only while the list key is absent, and a successful write of the list is followed by its
 * removal.
 */
#include "ota/ui/PendingReceiverUpdate.h"

#include "platform/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace OtaModule {

namespace {

// The list of entries, one JSON text under one key: every change is one write.
const char *const kListKey = "Firmware/PendingReceiverUpdates";
// The single record an earlier version kept; read while no list was written.
const char *const kSingleGroup = "Firmware/PendingReceiverUpdate/";
constexpr int kMaxEntries = 16;
constexpr int kMaxListBytes = 64 * 1024;

// The storage seam: one key's value in the program's settings. A null value
// removes the key. False when the store could not be written and flushed.
QString readStored(const QString &key, bool *present = nullptr)
{
    const Platform::SettingsStore &s = Platform::SettingsStore::global();
    if (present)
        *present = s.contains(key);
    return s.value(key).toString();
}

bool writeStored(const QString &key, const QString &value)
{
    // Called off the GUI thread, before the risky step: it waits until the
    // record is on disk.
    Platform::SettingsStore &s = Platform::SettingsStore::global();
    // Null and empty differ here: an empty but non-null text is stored, not removed.
    if (value.isNull())
        s.remove(key);
    else
        s.setValue(key, value);
    return s.flush();
}

// Not recursive: a function that holds it must not call loadAll, which would deadlock.
QMutex &storeMutex()
{
    static QMutex mutex;
    return mutex;
}

PendingReceiverUpdate fromJson(const QJsonObject &o)
{
    // A missing or non-string value becomes an empty string; readList then asks isValid whether
    // the entry counts.
    PendingReceiverUpdate p;
    p.downloadUrl = o.value(QStringLiteral("url")).toString().trimmed();
    p.targetVersion = o.value(QStringLiteral("version")).toString().trimmed();
    p.productId = o.value(QStringLiteral("productId")).toString().trimmed();
    p.deviceId = o.value(QStringLiteral("deviceId")).toString().trimmed();
    p.place = o.value(QStringLiteral("place")).toString().trimmed();
    return p;
}

QJsonObject toJson(const PendingReceiverUpdate &p)
{
    return QJsonObject{{QStringLiteral("url"), p.downloadUrl},
                       {QStringLiteral("version"), p.targetVersion},
                       {QStringLiteral("productId"), p.productId},
                       {QStringLiteral("deviceId"), p.deviceId},
                       {QStringLiteral("place"), p.place}};
}

PendingReceiverUpdate singleRecord()
{
    const auto value = [](const char *name) {
        return readStored(QLatin1String(kSingleGroup) + QLatin1String(name)).trimmed();
    };
    PendingReceiverUpdate p;
    p.downloadUrl = value("url");
    p.targetVersion = value("version");
    p.productId = value("productId");
    p.deviceId = value("deviceId");
    p.place = value("place");
    return p;
}

QList<PendingReceiverUpdate> readList()
{
    bool present = false;
    const QString text = readStored(QLatin1String(kListKey), &present);
    QList<PendingReceiverUpdate> entries;
    // The presence of the key decides, not its content: a stored empty list means no records, and
    // the single record is not consulted.
    if (!present) {
        const PendingReceiverUpdate single = singleRecord();
        if (single.isValid())
            entries.append(single);
        return entries;
    }
    // Counts characters of the text, not encoded bytes: 65536 are still parsed, 65537 are ignored.
    if (text.size() > kMaxListBytes) {
        qWarning("[ManualOTA] pending receiver updates: stored list too long, ignored");
        return entries;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        qWarning("[ManualOTA] pending receiver updates: stored list unreadable, ignored");
        return entries;
    }
    for (const QJsonValue &v : doc.array()) {
        const PendingReceiverUpdate p = fromJson(v.toObject());
        if (p.isValid() && entries.size() < kMaxEntries)
            entries.append(p);
    }
    return entries;
}

bool writeList(const QList<PendingReceiverUpdate> &entries)
{
    QJsonArray array;
    for (const PendingReceiverUpdate &p : entries)
        array.append(toJson(p));
    if (!writeStored(QLatin1String(kListKey),
                     QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))))
        return false;
    // The list now holds what the single record held.
    writeStored(QLatin1String(kSingleGroup).chopped(1), QString());
    // True even if that removal failed: with the list key present, readList no longer reads the
    // single record.
    return true;
}

} // namespace

QList<PendingReceiverUpdate> PendingReceiverUpdate::loadAll()
{
    QMutexLocker lock(&storeMutex());
    return readList();
}

PendingReceiverUpdate PendingReceiverUpdate::loadAt(const QString &place)
{
    // Without this test an empty place would match the first record stored without one.
    if (place.isEmpty())
        return {};
    for (const PendingReceiverUpdate &p : loadAll())
        if (p.place == place)
            return p;
    return {};
}

PendingReceiverUpdate PendingReceiverUpdate::load()
{
    const QList<PendingReceiverUpdate> entries = loadAll();
    // The first entry is the oldest one.
    return entries.isEmpty() ? PendingReceiverUpdate() : entries.first();
}

bool PendingReceiverUpdate::save(const QString &replacing) const
{
    QMutexLocker lock(&storeMutex());
    QList<PendingReceiverUpdate> entries = readList();
    // One place has one entry: saving it again moves it to the end as the newest. Records without
    // a place share the empty one, so they replace each other too.
    entries.removeIf([&](const PendingReceiverUpdate &p) {
        return p.place == place || (!replacing.isEmpty() && p.place == replacing);
    });
    // With 16 entries left the oldest goes, which makes 15, and the append brings the list back to
    // 16.
    while (entries.size() >= kMaxEntries) {
        qWarning("[ManualOTA] pending receiver updates: too many, the oldest is dropped");
        entries.removeFirst();
    }
    entries.append(*this);
    return writeList(entries);
}

bool PendingReceiverUpdate::clearAt(const QString &place)
{
    QMutexLocker lock(&storeMutex());
    QList<PendingReceiverUpdate> entries = readList();
    // No match counts as success and needs no write.
    if (entries.removeIf([&](const PendingReceiverUpdate &p) { return p.place == place; }) == 0)
        return true;
    return writeList(entries);
}

void PendingReceiverUpdate::clear()
{
    QMutexLocker lock(&storeMutex());
    // Drops the records of every place; the key stays, holding an empty list.
    writeList({});
}

} // namespace OtaModule
