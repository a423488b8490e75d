/*
 * Builds the preset document from band slots and reads such a document back into EQSlotBands, with
 * filter codes and names shared by both directions. Writing turns each band value into a string
 * and each filter type into a code from 1 to 5. Reading also takes plain numbers, fills in bands
 * past the end of an array and refuses the whole document at the first unusable element. The
 * naming functions drop a slot's default name from the document and derive it again for display.
 */
#include "eq/EQPresetDocument.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace EQPresetDocument {

namespace {

// Both tables share one order, in which the index plus one is the filter code, so they have to
// change together. Input is lower-cased before it is compared with the first.
const char *const kAcceptedNames[] = {"peaking", "low pass", "high pass", "low shelf", "high shelf"};
const char *const kDisplayNames[] = {"Peaking", "Low Pass", "High Pass", "Low Shelf", "High Shelf"};

const QString kName = QStringLiteral("name");
const QString kFreq = QStringLiteral("freq");
const QString kQ = QStringLiteral("q");
const QString kSound = QStringLiteral("sound");
const QString kType = QStringLiteral("type");
const QString kMainGain = QStringLiteral("main_gain");
const QString kSort = QStringLiteral("sort");

// Returns 0 for an unknown name: isSupportedFilterType refuses on it, while filterTypeCodeFromName
// turns it into 1.
int acceptedNameCode(const QString &trimmed)
{
    const QString lower = trimmed.toLower();
    for (int i = 0; i < 5; ++i) {
        if (lower == QLatin1String(kAcceptedNames[i]))
            return i + 1;
    }
    return 0;
}

QString oneDecimal(double v)
{
    // Rounding comes before trimming, so 999.96 becomes "1000.0" and then "1000", while 62.5 keeps
    // its decimal.
    QString text = QString::number(v, 'f', 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    // A value that rounds to zero from below reads as "0", not "-0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

// One band number of a slot document; false when the element is unusable.
bool readBandNumber(const QJsonArray &array, int i, double fallback, double &out)
{
    // Only a position past the end takes the fallback; an element that is present but null or not
    // numeric fails the parse.
    if (i >= array.size()) {
        out = fallback;
        return true;
    }
    const QJsonValue v = array.at(i);
    if (v.isDouble()) {
        out = v.toDouble();
        return std::isfinite(out);
    }
    if (v.isString()) {
        bool ok = false;
        out = v.toString().toDouble(&ok);
        return ok && std::isfinite(out);
    }
    return false;
}

QString readBandType(const QJsonArray &array, int i)
{
    QString text;
    if (i < array.size()) {
        const QJsonValue v = array.at(i);
        if (v.isString()) {
            // Text is passed on unchanged, so "7" is refused later by isSupportedFilterType,
            // whereas the number 7 is clamped to 5 below.
            text = v.toString();
        } else if (v.isDouble()) {
            // 2.9 is cut to 2, and 0 is raised to 1. The int range is tested before the cast
            // because converting a double outside it is undefined; such a value keeps code 1.
            const double d = std::trunc(v.toDouble());
            int code = 1;
            if (std::isfinite(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())
                code = qBound(1, int(d), 5);
            text = QString::number(code);
        }
    }
    if (text.trimmed().isEmpty())
        text = QStringLiteral("1");
    return text;
}

} // namespace

const QList<double> &defaultBandFrequencies()
{
    static const QList<double> freqs{31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    return freqs;
}

QList<EQBandSlot> defaultBandSlots()
{
    QList<EQBandSlot> bands;
    for (double f : defaultBandFrequencies())
        bands.append(EQBandSlot{f, 0.0, 0.7, QStringLiteral("Peaking")});
    return bands;
}

// Blank text passes because it stands for code 1. A number has to lie in 1..5, and a name has to
// match the table apart from case.
bool isSupportedFilterType(const QString &type)
{
    const QString trimmed = type.trimmed();
    if (trimmed.isEmpty())
        return true;
    bool ok = false;
    const int n = trimmed.toInt(&ok);
    if (ok)
        return n >= 1 && n <= 5;
    return acceptedNameCode(trimmed) != 0;
}

// Gives a code in 1..5 for whatever text comes in: 9 becomes 5 and an unknown name becomes 1. A
// caller that must reject bad types asks isSupportedFilterType first, as parsePresetBands does.
int filterTypeCodeFromName(const QString &type)
{
    const QString trimmed = type.trimmed();
    if (trimmed.isEmpty())
        return 1;
    bool ok = false;
    const int n = trimmed.toInt(&ok);
    if (ok)
        return qBound(1, n, 5);
    const int code = acceptedNameCode(trimmed);
    return code ? code : 1;
}

QString filterTypeDisplayName(const QString &type)
{
    return QLatin1String(kDisplayNames[filterTypeCodeFromName(type) - 1]);
}

QString formatFrequency(double hz)
{
    return oneDecimal(hz);
}

QString formatGain(double db)
{
    return oneDecimal(db);
}

QString formatQ(double q)
{
    return QString::number(q, 'f', 2);
}

QJsonObject buildPresetJson(const QList<EQBandSlot> &bands, const QString &name, int sortIndex, bool withSort)
{
    const qsizetype n = qMin<qsizetype>(kBandCount, bands.size());
    QJsonArray freq, q, sound, type;
    for (int i = 0; i < kBandCount; ++i) {
        if (i < n) {
            const EQBandSlot &b = bands[i];
            freq.append(formatFrequency(b.frequencyHz));
            q.append(formatQ(b.q));
            sound.append(formatGain(b.gainDb));
            type.append(QString::number(filterTypeCodeFromName(b.typeName)));
        } else {
            // These are the texts a default EQBandSlot would produce, so a missing slot and an
            // empty one look the same in the document.
            freq.append(QStringLiteral("0"));
            q.append(QStringLiteral("0.70"));
            sound.append(QStringLiteral("0"));
            type.append(QStringLiteral("1"));
        }
    }
    QJsonObject doc;
    const QString shown = truncateDisplayName(name.trimmed());
    // A blank name leaves the key out, and slotDisplayName then falls back to the default name.
    if (!shown.isEmpty())
        doc.insert(kName, shown);
    doc.insert(kFreq, freq);
    doc.insert(kQ, q);
    doc.insert(kSound, sound);
    doc.insert(kType, type);
    doc.insert(kMainGain, 0);
    if (withSort)
        doc.insert(kSort, sortIndex);
    return doc;
}

QJsonObject buildDefaultPresetJson(const QString &name, int sortIndex)
{
    return buildPresetJson(defaultBandSlots(), name, sortIndex, true);
}

bool parsePresetBands(const QJsonObject &document, EQSlotBands &out)
{
    out = EQSlotBands();
    const QJsonArray freq = document.value(kFreq).toArray();
    const QJsonArray q = document.value(kQ).toArray();
    const QJsonArray sound = document.value(kSound).toArray();
    const QJsonArray type = document.value(kType).toArray();
    // toArray() turns a missing or mistyped value into an empty array, so one test covers all of
    // these. A single element is enough, since later bands take fallbacks.
    if (freq.isEmpty() || q.isEmpty() || sound.isEmpty() || type.isEmpty())
        return false;

    // Filled on the side and copied out only after the last band, so a refusal leaves out freshly
    // reset instead of half read.
    EQSlotBands bands;
    for (int i = 0; i < kBandCount; ++i) {
        double f = 0.0, qv = 0.7, g = 0.0;
        if (!readBandNumber(freq, i, 0.0, f) || !readBandNumber(q, i, 0.7, qv) || !readBandNumber(sound, i, 0.0, g))
            return false;
        const QString typeText = readBandType(type, i);
        if (!isSupportedFilterType(typeText))
            return false;
        // Zero frequency with zero gain marks an empty slot and is kept as exact zeros. Otherwise
        // a frequency of 0 or less takes its band's default: index 3 with 0 Hz and 4 dB moves to
        // 250 Hz.
        if (std::abs(f) < 1e-12 && std::abs(g) < 1e-12) {
            f = 0.0;
            g = 0.0;
        } else if (f <= 0.0) {
            f = defaultBandFrequencies()[i];
        }
        bands.freqs.append(f);
        bands.qs.append(qv);
        bands.gains.append(g);
        bands.typeNames.append(filterTypeDisplayName(typeText));
    }
    bands.valid = true;
    out = bands;
    return true;
}

QString defaultSlotName(int slot)
{
    return QCoreApplication::translate("EQCustomContent", "自定义%1").arg(slot + 1);
}

// Slots count from 0 but names from 1, so slot 2 matches "Custom3". Besides the current
// translation both fixed spellings count, so such a name is still recognised after the interface
// language changes.
bool isDefaultSlotName(const QString &name, int slot)
{
    if (slot < 0 || slot >= kSlotCount)
        return false;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QString number = QString::number(slot + 1);
    return trimmed == defaultSlotName(slot) || trimmed == QStringLiteral("自定义") + number
        || trimmed == QStringLiteral("Custom") + number;
}

// Cuts by estimated width: 8 for an ASCII character and 15 for any other, so fifteen ASCII
// characters or eight wide ones use up the budget of 120.
QString truncateDisplayName(const QString &text)
{
    int total = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // A surrogate pair is charged and stepped over as one character, so the cut cannot split
        // it.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const int cost = pair || c.unicode() >= 0x80 ? 15 : 8;
        if (total + cost > kNameWidthBudget)
            break;
        total += cost;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

// With a default name removed, slotDisplayName rebuilds it from the slot number and the current
// translation.
void normalizeSlotName(QJsonObject &document, int slot)
{
    const QString name = document.value(kName).toString().trimmed();
    if (name.isEmpty() || isDefaultSlotName(name, slot))
        document.remove(kName);
}

QString slotDisplayName(int slot, const QJsonObject &document)
{
    const QString shown = truncateDisplayName(document.value(kName).toString().trimmed());
    return shown.isEmpty() ? defaultSlotName(slot) : shown;
}

QByteArray presetFileBytes(const QJsonObject &document)
{
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

} // namespace EQPresetDocument
