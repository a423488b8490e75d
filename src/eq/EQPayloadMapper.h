#pragma once

#include "api/CloudEQItem.h"
#include "api/EQEffect.h"
#include "protocol/EQData.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Turns an official, custom or cloud preset into the headset's ten-band
// payload: device units, one rounding rule, every value clamped into what
// the headset accepts, and the preset index that says what kind it is.
namespace EQPayloadMapper {

inline constexpr int kBandCount = 10;
inline constexpr double kDefaultFrequencyHz = 1000.0;
inline constexpr double kDefaultGainDb = 0.0;
inline constexpr double kDefaultQ = 0.7;
inline constexpr quint8 kCloudPresetIndex = 255;
inline constexpr quint8 kCustomPresetIndexBase = 100;

std::optional<HeadsetProtocol::EQData> mapPresetToEqData(quint8 presetIndex, QList<double> frequenciesHz,
                                                         QList<double> gainsDb, QList<double> qValues,
                                                         QStringList filterTypes, double totalGainDb,
                                                         QString *error);
std::optional<HeadsetProtocol::EQData> mapOfficialPresetToEqData(const EarphoneApi::EQEffect &effect, QString *error);
std::optional<HeadsetProtocol::EQData> mapCustomPresetJsonToEqData(const QJsonObject &preset, QString *error);
std::optional<HeadsetProtocol::EQData> mapCloudPresetToEqData(const EarphoneApi::CloudEQItem &item, QString *error);

quint8 filterTypeCode(const QString &type);
// A text too large for a double reads as infinity, which the mapper then
// replaces by the band's default.
double parseLooseDouble(const QString &text, double fallback);
QList<double> readJsonNumberArray(const QJsonObject &object, const QString &key);
QStringList readJsonStringArray(const QJsonObject &object, const QString &key);

} // namespace EQPayloadMapper
