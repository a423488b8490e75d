#pragma once

#include "eq/EQSaveResult.h"
#include "eq/EQSlotBands.h"
#include "eq/EQSlotLoadReport.h"
#include "platform/FileWriteQueue.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

// The ten custom slots of one custom EQ page, kept as EQPreset files in the
// page's folder under the application data folder. The page owns the
// curve, the timers and the messages; it calls these operations.
//
// Files are written through a write queue, off the calling thread: a save
// takes effect in memory at once and is read back from there (or from the
// queue) until it is on disk; its outcome comes later. A failed write puts
// the slot back as the disk holds it, unless a newer save came meanwhile.
class EQSlotStore
{
public:
    static constexpr int kSlotCount = 10;
    // Files the scan rejected are renamed to <name> + this suffix, which
    // the next scan does not match.
    static const QString kRejectedSuffix;

    // mode 1 is the microphone EQ page ("MicCustomEQ"), any other the
    // headset EQ page ("CustomEQ").
    // The outcome of one queued write, on the queue's thread.
    using SaveDone = std::function<void(const EQSaveResult &)>;

    // The program's write queue unless one is given.
    explicit EQSlotStore(int mode = 0, Platform::FileWriteQueue *queue = nullptr);
    ~EQSlotStore();
    EQSlotStore(const EQSlotStore &) = delete;
    EQSlotStore &operator=(const EQSlotStore &) = delete;

    void setWriteQueue(Platform::FileWriteQueue *queue);
    Platform::FileWriteQueue &writeQueue() const { return *m_queue; }

    // The slot folder, created when missing; empty when there is no
    // writable application data folder.
    QString slotFolder() const;

    // Forgets everything held in memory.
    void clear();

    // Scans the folder, repairs it and loads the ten slots. Rejected files
    // are renamed aside, never deleted; a slot without a file gets a new
    // file of the default curve. A file with a write still queued is read
    // as that write has it. Writes that then fail are told to `failed`
    // (unless `context` is gone).
    EQSlotLoadReport loadAllSlots(QObject *context = nullptr, SaveDone failed = {});

    // Queues `document` with "sort" = slot for the slot's file and makes it
    // the slot's stored document. The result says whether it was queued;
    // `done` hears how the write went (unless `context` is gone).
    EQSaveResult saveSlot(int slot, QJsonObject document, QObject *context = nullptr, SaveDone done = {});

    // Stores an imported document (without "sort") in the slot's existing
    // file, queued like saveSlot; refused when the slot has no file.
    EQSaveResult storeImportedPreset(int slot, const QJsonObject &document, QObject *context = nullptr,
                                     SaveDone done = {});

    // The stored document of a slot whose bands are valid; false otherwise.
    bool slotPreset(int sortIndex, QJsonObject &out) const;

    enum class CurveLoad {
        Bands,     // show `out`
        Default,   // show the default curve
        Unchanged, // the file cannot be read: leave the curve as it is
    };
    // What the curve should show for a slot, reading its file when the
    // stored document gives no valid bands.
    CurveLoad bandsForCurve(int slot, EQSlotBands &out);

    // Drops default names from the stored documents (memory only).
    void normalizeSlotNames();

    QString slotFilePath(int slot) const;
    QJsonObject slotDocument(int slot) const;
    EQSlotBands slotBands(int slot) const;
    QString slotLabel(int slot) const;

private:
    static bool inRange(int slot) { return slot >= 0 && slot < kSlotCount; }
    QString newSlotFilePath(const QString &folder, int slot) const;
    void adoptDocument(int slot, QJsonObject document);

    bool nameTaken(const QString &path) const;
    // Queues the slot's current path and document.
    void queueWrite(int slot, QObject *context, SaveDone done);
    void settle(int slot, quint64 generation, const QString &path, const QJsonObject &document,
                const EQSaveResult &written);
    void markDurable(int slot);

    // What the disk holds for a slot, to go back to after a failed write.
    struct Durable
    {
        QString path;
        QJsonObject document;
        EQSlotBands bands;
    };

    int m_mode;
    Platform::FileWriteQueue *m_queue;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::array<QString, kSlotCount> m_paths;
    std::array<QJsonObject, kSlotCount> m_documents;
    std::array<EQSlotBands, kSlotCount> m_bands;
    std::array<Durable, kSlotCount> m_durable;
    std::array<quint64, kSlotCount> m_generation{};
};
