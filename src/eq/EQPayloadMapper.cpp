/*
 * Three entry points, one per kind of preset, read their source's numbers, choose the preset index
 * and hand everything to mapPresetToEqData. That function brings each list to the band count,
 * converts the values with deviceUnits and returns the payload only if isValid() accepts it.
 * Failure comes back as nullopt, with a fixed text in error when the caller passed a pointer.
 * Unreadable band values are replaced or skipped, while an official index that does not parse
 * fails the mapping.
 */
#include "eq/EQPayloadMapper.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace EQPayloadMapper {

namespace {

const QString kValidateFailed = QStringLiteral("EQData validate failed after mapping");
const QString kOfficialIndexInvalid = QStringLiteral("official gain field is not a valid integer index");

// value x scale in device units, rounded half away from zero. A value that
// is not finite takes the band's default; a finite one is clamped before
// the conversion, so no double outside the field ever meets an integer
// cast (rounding and clamping commute for integer bounds).
int deviceUnits(double value, double scale, double fallback, int lo, int hi)
{
    const double v = std::isfinite(value) ? value : fallback;
    // A product that overflows to infinity still ends at one of the bounds.
    const double scaled = std::clamp(v * scale, double(lo), double(hi));
    // Half is added with the value's own sign before the cut: -3.456 dB at scale 100 is -345.6,
    // then -346.1, then -346.
    return int(std::trunc(scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5));
}

// Works on its own copy of the list and returns exactly kBandCount entries, cutting the surplus or
// appending the fill. The loop in mapPresetToEqData indexes by band and relies on that length.
template <typename T>
QList<T> padded(QList<T> list, const T &fill)
{
    if (list.size() > kBandCount)
        list.resize(kBandCount);
    while (list.size() < kBandCount)
        list.append(fill);
    return list;
}

double looseDouble(const QString &text, double fallback)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (ok || std::isinf(d)) // overflow reports failure but yields infinity
        return d;
    return fallback;
}

} // namespace

std::optional<HeadsetProtocol::EQData> mapPresetToEqData(quint8 presetIndex, QList<double> frequenciesHz,
                                                         QList<double> gainsDb, QList<double> qValues,
                                                         QStringList filterTypes, double totalGainDb,
                                                         QString *error)
{
    HeadsetProtocol::EQData eq;
    eq.index = presetIndex;
    eq.bandCount = kBandCount;
    frequenciesHz = padded(frequenciesHz, kDefaultFrequencyHz);
    gainsDb = padded(gainsDb, kDefaultGainDb);
    qValues = padded(qValues, kDefaultQ);
    filterTypes = padded(filterTypes, QStringLiteral("Peaking"));
    for (int i = 0; i < kBandCount; ++i) {
        // Bands go out in whole hertz, hundredths of a dB and hundredths of Q: 1000 Hz, -3.5 dB
        // and Q 0.7 become 1000, -350 and 70. Each range fits its integer type, so the narrowing
        // casts lose nothing.
        eq.frequencies.append(quint16(deviceUnits(frequenciesHz[i], 1.0, kDefaultFrequencyHz, 20, 20000)));
        eq.gains.append(qint16(deviceUnits(gainsDb[i], 100.0, kDefaultGainDb, -1200, 1200)));
        eq.qValues.append(quint16(deviceUnits(qValues[i], 100.0, kDefaultQ, 10, 1000)));
        eq.filterTypes.append(filterTypeCode(filterTypes[i]));
    }
    // The total gain counts in tenths of a dB, unlike the band gains: -6 dB becomes -60.
    eq.totalGain = qint16(deviceUnits(totalGainDb, 10.0, 0.0, -120, 120));
    if (!eq.isValid()) {
        if (error)
            *error = kValidateFailed;
        return std::nullopt;
    }
    return eq;
}

// The gain field of an official preset carries its index; the level is in main_gain.
std::optional<HeadsetProtocol::EQData> mapOfficialPresetToEqData(const EarphoneApi::EQEffect &effect, QString *error)
{
    bool ok = false;
    const qlonglong index = effect.gain.trimmed().toLongLong(&ok, 10);
    if (!ok) {
        if (error)
            *error = kOfficialIndexInvalid;
        return std::nullopt;
    }
    // Official indexes stay in 1..99, below the custom base of 100: 0 becomes 1 and 250 becomes
    // 99. Clamping the 64-bit value first keeps the cast to quint8 from wrapping 256 to 0.
    return mapPresetToEqData(quint8(std::clamp<qlonglong>(index, 1, 99)), effect.freq, effect.sound, effect.q,
                             effect.type, effect.main_gain, error);
}

std::optional<HeadsetProtocol::EQData> mapCustomPresetJsonToEqData(const QJsonObject &preset, QString *error)
{
    const QJsonValue sortValue = preset.value(QStringLiteral("sort"));
    int sort = 0;
    // Number or text, sort ends up in 0..9, so the index lies in 100..109. 4.9 is cut to 4 and 12
    // becomes 9; a missing or unreadable value counts as 0.
    if (sortValue.isDouble()) {
        const double d = sortValue.toDouble();
        sort = std::isfinite(d) ? int(std::trunc(std::clamp(d, 0.0, 9.0))) : 0;
    } else if (sortValue.isString()) {
        bool ok = false;
        const qlonglong n = sortValue.toString().trimmed().toLongLong(&ok, 10);
        sort = ok ? int(std::clamp<qlonglong>(n, 0, 9)) : 0;
    }

    const QJsonValue mainGain = preset.value(QStringLiteral("main_gain"));
    double totalGainDb = 0.0;
    if (mainGain.isDouble())
        totalGainDb = mainGain.toDouble();
    else if (mainGain.isString())
        totalGainDb = parseLooseDouble(mainGain.toString(), 0.0);

    return mapPresetToEqData(quint8(kCustomPresetIndexBase + sort), readJsonNumberArray(preset, QStringLiteral("freq")),
                             readJsonNumberArray(preset, QStringLiteral("sound")),
                             readJsonNumberArray(preset, QStringLiteral("q")),
                             readJsonStringArray(preset, QStringLiteral("type")), totalGainDb, error);
}

std::optional<HeadsetProtocol::EQData> mapCloudPresetToEqData(const EarphoneApi::CloudEQItem &item, QString *error)
{
    // Yields one number per text, so an unreadable entry takes its default and the bands after it
    // keep their places.
    auto numbers = [](const QStringList &texts, double fallback) {
        QList<double> out;
        out.reserve(texts.size());
        for (const QString &t : texts)
            out.append(parseLooseDouble(t, fallback));
        return out;
    };
    return mapPresetToEqData(kCloudPresetIndex, numbers(item.freq, kDefaultFrequencyHz),
                             numbers(item.sound, kDefaultGainDb), numbers(item.q, kDefaultQ), item.type,
                             double(item.main_gain), error);
}

quint8 filterTypeCode(const QString &type)
{
    const QString t = type.trimmed();
    bool ok = false;
    // Base 0 follows C prefixes, so "0x3" also reads as 3. A number outside 1..5 goes on to the
    // name search, matches nothing there and ends as 1, like an unknown name.
    const int n = t.toInt(&ok, 0);
    if (ok && n >= 1 && n <= 5)
        return quint8(n);
    static const struct {
        const char *a;
        const char *b;
    } names[] = {{"Peaking", "Peaking"},
                 {"Low Pass", "LowPass"},
                 {"High Pass", "HighPass"},
                 {"Low Shelf", "LowShelf"},
                 {"High Shelf", "HighShelf"}};
    // A name's position in the table plus one is its code, so the order of the rows matters:
    // "highshelf" gives 5.
    for (int i = 0; i < 5; ++i) {
        if (t.compare(QLatin1String(names[i].a), Qt::CaseInsensitive) == 0
            || t.compare(QLatin1String(names[i].b), Qt::CaseInsensitive) == 0)
            return quint8(i + 1);
    }
    return 1;
}

double parseLooseDouble(const QString &text, double fallback)
{
    return looseDouble(text, fallback);
}

QList<double> readJsonNumberArray(const QJsonObject &object, const QString &key)
{
    QList<double> out;
    const QJsonValue value = object.value(key);
    // A missing key or another kind of value gives an empty list, which padded() later fills with
    // defaults.
    if (!value.isArray())
        return out;
    for (const QJsonValue &e : value.toArray()) {
        if (e.isDouble())
            out.append(e.toDouble());
        else if (e.isString())
            out.append(looseDouble(e.toString(), 0.0));
    }
    return out;
}

QStringList readJsonStringArray(const QJsonObject &object, const QString &key)
{
    QStringList out;
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return out;
    // A type stored as a number becomes text, 3.0 turning into "3", so that filterTypeCode can
    // read it as a code.
    for (const QJsonValue &e : value.toArray()) {
        if (e.isString())
            out.append(e.toString());
        else if (e.isDouble())
            out.append(QString::number(e.toDouble(), 'g', 15));
    }
    return out;
}

} // namespace EQPayloadMapper
