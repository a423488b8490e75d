#pragma once

#include "eq/EQBandSlot.h"
#include "eq/EQSlotBands.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The EQPreset document: the JSON object of a custom curve ("name", "freq",
// "q", "sound", "type" as arrays of ten strings, "main_gain", "sort") kept
// by the slot files and used for import and export.
namespace EQPresetDocument {

inline constexpr int kBandCount = 10;
inline constexpr int kSlotCount = 10;
inline constexpr int kNameWidthBudget = 120;
// The most a preset file (a slot or an import) may take; a real one takes
// a few kilobytes.
inline constexpr qint64 kMaxPresetFileBytes = 1024 * 1024;

// 31, 62, 125, ... 16000 Hz by band index.
const QList<double> &defaultBandFrequencies();
// Ten Peaking points at the default frequencies, 0 dB, Q 0.7: the curve
// editor's default curve.
QList<EQBandSlot> defaultBandSlots();

bool isSupportedFilterType(const QString &type);
int filterTypeCodeFromName(const QString &type);
QString filterTypeDisplayName(const QString &type);

QString formatFrequency(double hz);
QString formatGain(double db);
QString formatQ(double q);

// The document of up to ten band slots (missing ones are written empty).
QJsonObject buildPresetJson(const QList<EQBandSlot> &bands, const QString &name, int sortIndex, bool withSort);
// The document of the default curve, with "sort".
QJsonObject buildDefaultPresetJson(const QString &name, int sortIndex);

bool parsePresetBands(const QJsonObject &document, EQSlotBands &out);

QString defaultSlotName(int slot);
bool isDefaultSlotName(const QString &name, int slot);
QString truncateDisplayName(const QString &text);
void normalizeSlotName(QJsonObject &document, int slot);
QString slotDisplayName(int slot, const QJsonObject &document);

// The bytes of a preset file: the document as indented UTF-8 JSON.
QByteArray presetFileBytes(const QJsonObject &document);

} // namespace EQPresetDocument
