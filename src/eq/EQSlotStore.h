#pragma once

#include "eq/EQSaveResult.h"
#include "eq/EQSlotBands.h"
#include "eq/EQSlotLoadReport.h"
#include "platform/AtomicFileWriter.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <array>

// The ten custom slots of one custom EQ page, kept as EQPreset files in the
// page's folder under the application data folder. The page owns the
// curve, the timers and the messages; it calls these operations.
class EQSlotStore
{
public:
    static constexpr int kSlotCount = 10;
    // Files the scan rejected are renamed to <name> + this suffix, which
    // the next scan does not match.
    static const QString kRejectedSuffix;

    // mode 1 is the microphone EQ page ("MicCustomEQ"), any other the
    // headset EQ page ("CustomEQ").
    explicit EQSlotStore(int mode = 0, Platform::AtomicFileWriter writer = Platform::AtomicFileWriter());

    // The slot folder, created when missing; empty when there is no
    // writable application data folder.
    QString slotFolder() const;

    // Forgets everything held in memory.
    void clear();

    // Scans the folder, repairs it and loads the ten slots. Rejected files
    // are renamed aside, never deleted; a slot without a file gets a new
    // file of the default curve.
    EQSlotLoadReport loadAllSlots();

    // Writes `document` with "sort" = slot to the slot's file; on success
    // it becomes the slot's stored document.
    EQSaveResult saveSlot(int slot, QJsonObject document);

    // Stores an imported document (without "sort") in the slot's existing
    // file; fails when the slot has no file.
    EQSaveResult storeImportedPreset(int slot, const QJsonObject &document);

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

    EQSaveResult writeDocument(const QString &path, const QJsonObject &document) const;

    int m_mode;
    Platform::AtomicFileWriter m_writer;
    std::array<QString, kSlotCount> m_paths;
    std::array<QJsonObject, kSlotCount> m_documents;
    std::array<EQSlotBands, kSlotCount> m_bands;
};
