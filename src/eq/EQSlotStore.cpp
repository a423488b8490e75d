/*
 * Holds ten equalizer slots in memory, each with a path, a JSON document and its parsed bands, and
 * writes them to files through a queue. A scan lets files claim slots by their "sort" value,
 * renames the losers and queues a default for each slot left over. Saves, imports and defaults
 * pass through adoptDocument and then queueWrite, which gives the write a new generation number.
 * When the outcome arrives, settle compares that number with the slot's current one to decide
 * whether memory may be rolled back to the durable copy.
 */
#include "eq/EQSlotStore.h"

#include "eq/EQPresetDocument.h"
#include "platform/BoundedFileReader.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

#include <cmath>
#include <limits>
#include <optional>

using namespace EQPresetDocument;

const QString EQSlotStore::kRejectedSuffix = QStringLiteral(".rejected");

namespace {

const QString kSortKey = QStringLiteral("sort");

// The file currently winning a slot during a scan. It carries the parsed document, so the winner
// need not be read again when the slots are filled.
struct Candidate
{
    QString path;
    QDateTime modified;
    QJsonObject document;
};

enum class FileState {
    Unreadable, // not a regular file, or it cannot be opened: left where it is
    Rejected,   // read, but no slot document (or too large for one)
    Read,
};

// `out` is written only on Read. Malformed JSON and a top-level array are both Rejected.
FileState parseObject(const QByteArray &bytes, QJsonObject *out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return FileState::Rejected;
    *out = doc.object();
    return FileState::Read;
}

// A file with a write still queued is read as that write will leave it.
FileState readObject(const Platform::FileWriteQueue &queue, const QString &path, QJsonObject *out)
{
    // The size limit below applies to disk reads only; queued bytes go straight to the parser.
    if (const std::optional<QByteArray> pending = queue.pendingBytes(path))
        return parseObject(*pending, out);
    const Platform::BoundedFileReader::Result read = Platform::BoundedFileReader(kMaxPresetFileBytes).read(path);
    // Tested ahead of the general failure, so that the scan moves an oversized file aside but
    // leaves one that cannot be opened where it is.
    if (read.status == Platform::BoundedFileReader::Status::TooLarge) {
        qWarning() << "[EQSlotStore]" << read.error;
        return FileState::Rejected;
    }
    if (!read.ok()) {
        qWarning() << "[EQSlotStore]" << read.error;
        return FileState::Unreadable;
    }
    return parseObject(read.bytes, out);
}

// The slot a file claims through its "sort"; none when it claims no slot.
std::optional<int> claimedSlot(const QJsonObject &document)
{
    const QJsonValue v = document.value(kSortKey);
    int sort = 0;
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The range test must precede the cast, since converting a double outside int's range is
        // undefined. A number failing the test becomes 0, so 2.5 claims slot 0, while 12 is whole
        // and is turned down by the slot range check. The string "2.5" claims nothing, because
        // toInt fails on it.
        const bool whole = std::isfinite(d) && std::trunc(d) == d && d >= std::numeric_limits<int>::min()
            && d <= std::numeric_limits<int>::max();
        sort = whole ? int(d) : 0;
    } else if (v.isString()) {
        bool ok = false;
        sort = v.toString().toInt(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (sort < 0 || sort >= EQSlotStore::kSlotCount)
        return std::nullopt;
    return sort;
}

// Renames a rejected file to a name the scan ignores; the user's data stays.
EQSaveResult moveAside(const QString &path)
{
    EQSaveResult result;
    QString target = path + EQSlotStore::kRejectedSuffix;
    // For slot3.json the names tried are slot3.json.rejected, then slot3.json.rejected.2, then
    // slot3.json.rejected.3, so files set aside by earlier scans keep their names.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + EQSlotStore::kRejectedSuffix + QLatin1Char('.') + QString::number(n);
    result.path = target;
    QFile file(path);
    if (!file.rename(target)) {
        // After a failed rename the result names the original file, which the caller reports;
        // after a successful one it names the new file.
        result.path = path;
        result.error = QStringLiteral("cannot move %1 aside: %2").arg(path, file.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace

EQSlotStore::EQSlotStore(int mode, Platform::FileWriteQueue *queue)
    : m_mode(mode)
    , m_queue(queue ? queue : &Platform::FileWriteQueue::shared())
{
}

EQSlotStore::~EQSlotStore()
{
    // Outcomes still to come find the store gone.
    *m_alive = false;
}

// Writes already handed to the previous queue stay there and their outcomes still settle here, but
// lookups of pending bytes ask the new queue from now on.
void EQSlotStore::setWriteQueue(Platform::FileWriteQueue *queue)
{
    m_queue = queue ? queue : &Platform::FileWriteQueue::shared();
}

QString EQSlotStore::slotFolder() const
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return QString();
    const QString folder = QDir(base).filePath(m_mode == 1 ? QStringLiteral("MicCustomEQ") : QStringLiteral("CustomEQ"));
    if (!QDir().mkpath(folder)) {
        qWarning() << "[EQSlotStore] cannot create slot folder" << folder;
        return QString();
    }
    return folder;
}

// The generation counters go up instead of back to zero. After a reset, a new write could receive
// the number of an old one still queued, and the old one's failure would then undo the new state.
void EQSlotStore::clear()
{
    for (int i = 0; i < kSlotCount; ++i) {
        m_paths[i].clear();
        m_documents[i] = QJsonObject();
        m_bands[i] = EQSlotBands();
        m_durable[i] = Durable();
        // Outcomes of earlier writes no longer put anything back.
        ++m_generation[i];
    }
}

QString EQSlotStore::newSlotFilePath(const QString &folder, int slot) const
{
    // "slot%1.json" unless something occupies that name (a file that could
    // not be read, or the file of another slot): never write over it.
    const QDir dir(folder);
    QString path = dir.filePath(QStringLiteral("slot%1.json").arg(slot));
    // With slot3.json taken, slot 3 tries slot3-2.json, then slot3-3.json. A name the slot itself
    // already holds is accepted even though it exists.
    for (int n = 2; nameTaken(path) && m_paths[slot] != path; ++n)
        path = dir.filePath(QStringLiteral("slot%1-%2.json").arg(slot).arg(n));
    return path;
}

// The queue is asked as well because a new file whose first write is still waiting does not exist
// on disk yet.
bool EQSlotStore::nameTaken(const QString &path) const
{
    return QFileInfo::exists(path) || m_queue->pendingBytes(path).has_value();
}

// Copies the slot's memory as it stands, so call it only when that state matches the disk: after
// loading a file, or when the slot's newest write succeeded.
void EQSlotStore::markDurable(int slot)
{
    m_durable[slot] = Durable{m_paths[slot], m_documents[slot], m_bands[slot]};
}

// Snapshots the slot's path and document, so both must be set before the call. Raising the
// generation also disarms older writes: if one of them fails later, it no longer rolls the slot
// back.
void EQSlotStore::queueWrite(int slot, QObject *context, SaveDone done)
{
    const quint64 generation = ++m_generation[slot];
    const QString path = m_paths[slot];
    const QJsonObject document = m_documents[slot];
    const std::shared_ptr<bool> alive = m_alive;
    m_queue->write(path, presetFileBytes(document), context,
                   [this, alive, slot, generation, path, document, done](const EQSaveResult &written) {
                       // Settled before `done` runs, so the caller's callback already sees the
                       // slot rolled back after a failure. `done` is called even when the store is
                       // gone.
                       if (*alive)
                           settle(slot, generation, path, document, written);
                       if (done)
                           done(written);
                   });
}

// Say writes 4 and 5 are queued for a slot. Write 4 succeeds while 5 is current, so memory stays
// and the durable copy becomes the document of 4. If 5 then fails, the slot goes back to that
// document. Had 4 failed instead, nothing would change, and 5 would still decide.
void EQSlotStore::settle(int slot, quint64 generation, const QString &path, const QJsonObject &document,
                         const EQSaveResult &written)
{
    if (!written.ok) {
        qWarning() << "[EQSlotStore]" << written.error;
        if (generation != m_generation[slot])
            return; // a newer save holds the slot now
        // For a default that never reached the disk the durable copy is empty, so the path is
        // cleared too and storeImportedPreset refuses the slot until a save gives it a new one.
        m_paths[slot] = m_durable[slot].path;
        m_documents[slot] = m_durable[slot].document;
        m_bands[slot] = m_durable[slot].bands;
        return;
    }
    // Memory is copied here rather than `document`, because after an import the two can differ by
    // the dropped default name.
    if (m_paths[slot] == path && generation == m_generation[slot]) {
        markDurable(slot);
        return;
    }
    // Memory has moved on to a newer save, so the bands belonging to this document have to be
    // parsed again.
    EQSlotBands bands;
    parsePresetBands(document, bands);
    m_durable[slot] = Durable{path, document, bands};
}

// Forces "sort" to the slot, so that the written file claims the same slot at the next scan. The
// parse result is not checked here; readers test `valid`. The path is left alone and remains the
// caller's job.
void EQSlotStore::adoptDocument(int slot, QJsonObject document)
{
    document.insert(kSortKey, slot);
    EQSlotBands bands;
    parsePresetBands(document, bands);
    m_documents[slot] = document;
    m_bands[slot] = bands;
}

EQSlotLoadReport EQSlotStore::loadAllSlots(QObject *context, SaveDone failed)
{
    EQSlotLoadReport report;
    clear();
    const QString folder = slotFolder();
    if (folder.isEmpty())
        return report;

    // Sorted by name so that equal modification times pick the same file
    // on every run.
    QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // Files still on their way to the disk are there already, and newest.
    QStringList pending = m_queue->pendingPathsIn(folder);
    // A file both on disk and in the queue must be listed once. Listed twice, it would compete
    // with itself for its slot and land among the rejected, and the winner's own file would be
    // renamed.
    for (const QFileInfo &info : files)
        pending.removeAll(info.absoluteFilePath());
    pending.sort();
    for (const QString &path : pending) {
        if (QDir::match(QStringLiteral("*.json"), QFileInfo(path).fileName()))
            files.append(QFileInfo(path));
    }
    std::array<std::optional<Candidate>, kSlotCount> candidates;
    QStringList rejected;
    for (const QFileInfo &info : files) {
        const QString path = info.absoluteFilePath();
        QJsonObject object;
        const FileState state = readObject(*m_queue, path, &object);
        // The file keeps its name, so newSlotFilePath will step around it if the slot needs a
        // default.
        if (state == FileState::Unreadable) {
            report.leftAlone.append(path);
            continue;
        }
        const std::optional<int> slot = state == FileState::Read ? claimedSlot(object) : std::nullopt;
        if (!slot) {
            rejected.append(path);
            continue;
        }
        std::optional<Candidate> &current = candidates[*slot];
        // A queued write may have no file and thus no modification time. A date one year ahead
        // ranks it above files with ordinary times.
        const QDateTime modified =
            m_queue->pendingBytes(path) ? QDateTime::currentDateTime().addYears(1) : info.lastModified();
        // The strict comparison keeps the earlier file on a tie: if a.json and b.json claim slot 2
        // with equal times, a.json stays and b.json is rejected.
        if (!current || modified > current->modified) {
            if (current)
                rejected.append(current->path);
            current = Candidate{path, modified, object};
        } else {
            rejected.append(path);
        }
    }

    // Out of the way first, so that a default written under a rejected
    // file's name never replaces it.
    for (const QString &path : rejected) {
        // A failed rename is recorded and the loop goes on, so one stuck file does not keep the
        // slots from loading.
        const EQSaveResult moved = moveAside(path);
        if (moved.ok) {
            report.movedAside.append(moved.path);
            qWarning() << "[EQSlotStore] moved rejected slot file aside:" << path << "->" << moved.path;
        } else {
            report.failures.append(moved);
            qWarning() << "[EQSlotStore]" << moved.error;
        }
    }

    for (int i = 0; i < kSlotCount; ++i) {
        if (candidates[i])
            m_paths[i] = candidates[i]->path;
    }
    // queueWrite passes on every outcome; this wrapper lets only failures through to the caller.
    const SaveDone tell = [failed](const EQSaveResult &written) {
        if (!written.ok && failed)
            failed(written);
    };
    for (int i = 0; i < kSlotCount; ++i) {
        if (candidates[i]) {
            QJsonObject document = candidates[i]->document;
            // Remembered before normalizeSlotName runs, so the file is rewritten only if the name
            // changed. Both sides are trimmed, so surrounding spaces alone cause no write.
            const QString name = document.value(QStringLiteral("name")).toString().trimmed();
            normalizeSlotName(document, i);
            adoptDocument(i, document);
            // A default name is dropped on disk too; should that fail, the
            // memory keeps it dropped all the same.
            markDurable(i);
            if (document.value(QStringLiteral("name")).toString().trimmed() != name)
                queueWrite(i, context, tell);
            continue;
        }
        // Until its default is on disk, a failure leaves the slot without a file.
        m_paths[i] = newSlotFilePath(folder, i);
        adoptDocument(i, buildDefaultPresetJson(QString(), i));
        queueWrite(i, context, tell);
    }
    return report;
}

EQSaveResult EQSlotStore::saveSlot(int slot, QJsonObject document, QObject *context, SaveDone done)
{
    EQSaveResult result;
    if (!inRange(slot) || document.isEmpty()) {
        result.error = QStringLiteral("nothing to save for slot %1").arg(slot);
        return result;
    }
    // Needed even when the slot has a path, since the call recreates a missing folder. Failing
    // here leaves the slot's memory untouched.
    const QString folder = slotFolder();
    if (folder.isEmpty()) {
        result.error = QStringLiteral("no slot folder");
        return result;
    }
    const QString path = m_paths[slot].isEmpty() ? newSlotFilePath(folder, slot) : m_paths[slot];
    m_paths[slot] = path;
    adoptDocument(slot, document);
    queueWrite(slot, context, std::move(done));
    result.ok = true;
    result.path = path;
    return result;
}

EQSaveResult EQSlotStore::storeImportedPreset(int slot, const QJsonObject &document, QObject *context, SaveDone done)
{
    EQSaveResult result;
    if (!inRange(slot) || m_paths[slot].isEmpty()) {
        result.error = QStringLiteral("slot %1 has no file").arg(slot);
        return result;
    }
    // The file keeps serving the slot it was imported into.
    QJsonObject stored = document;
    stored.insert(kSortKey, slot);
    // The file holds the name as imported; the memory drops a default one.
    adoptDocument(slot, stored);
    // Must sit between the two adoptions: the first supplies the document with its imported name
    // for the write, the second replaces it in memory only.
    queueWrite(slot, context, std::move(done));
    normalizeSlotName(stored, slot);
    adoptDocument(slot, stored);
    result.ok = true;
    result.path = m_paths[slot];
    return result;
}

bool EQSlotStore::slotPreset(int sortIndex, QJsonObject &out) const
{
    // A document whose bands do not parse is shown as the default curve, so
    // it must not reach the headset either.
    if (!inRange(sortIndex) || m_documents[sortIndex].isEmpty() || !m_bands[sortIndex].valid)
        return false;
    out = m_documents[sortIndex];
    return true;
}

// Tries the parsed bands, then the stored document, then the file, and stops at the first that
// gives valid bands. `out` is written only when the answer is Bands.
EQSlotStore::CurveLoad EQSlotStore::bandsForCurve(int slot, EQSlotBands &out)
{
    if (!inRange(slot))
        return CurveLoad::Unchanged;
    if (m_bands[slot].valid) {
        out = m_bands[slot];
        return CurveLoad::Bands;
    }
    if (!m_documents[slot].isEmpty()) {
        normalizeSlotName(m_documents[slot], slot);
        EQSlotBands bands;
        if (parsePresetBands(m_documents[slot], bands)) {
            m_bands[slot] = bands;
            out = bands;
            return CurveLoad::Bands;
        }
    }
    if (m_paths[slot].isEmpty())
        return CurveLoad::Default;
    QJsonObject object;
    // A rejected file is treated like an unreadable one here; moving it aside is left to the scan.
    if (readObject(*m_queue, m_paths[slot], &object) != FileState::Read)
        return CurveLoad::Unchanged;
    normalizeSlotName(object, slot);
    adoptDocument(slot, object);
    if (!m_bands[slot].valid)
        return CurveLoad::Default;
    out = m_bands[slot];
    return CurveLoad::Bands;
}

void EQSlotStore::normalizeSlotNames()
{
    // An empty document marks a slot that holds nothing, which slotPreset and bandsForCurve rely
    // on, so it is left empty.
    for (int i = 0; i < kSlotCount; ++i) {
        if (!m_documents[i].isEmpty())
            normalizeSlotName(m_documents[i], i);
    }
}

QString EQSlotStore::slotFilePath(int slot) const
{
    return inRange(slot) ? m_paths[slot] : QString();
}

QJsonObject EQSlotStore::slotDocument(int slot) const
{
    return inRange(slot) ? m_documents[slot] : QJsonObject();
}

EQSlotBands EQSlotStore::slotBands(int slot) const
{
    return inRange(slot) ? m_bands[slot] : EQSlotBands();
}

// An out-of-range slot is passed on as it is, together with an empty document.
QString EQSlotStore::slotLabel(int slot) const
{
    return slotDisplayName(slot, slotDocument(slot));
}
