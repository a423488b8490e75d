#pragma once

#include <QByteArray>
#include <QMetaType>

#include <optional>

namespace HeadsetProtocol {

// Battery levels: bits 0-6 the charge in percent, bit 7 set while charging.
struct BatteryInfo
{
    quint8 levelL = 0;
    std::optional<quint8> levelR;
    std::optional<quint8> levelC;

    static int percent(quint8 level) { return level & 0x7F; }
    static bool isCharging(quint8 level) { return (level & 0x80) != 0; }
    static bool isRealLevel(quint8 level) { return percent(level) <= 100; }

    // Decodes a battery value of 1 to 3 bytes (levelL 0 for an empty value).
    // A charge above 100 % is no reading: such a levelR or levelC is left
    // out, and a levelL above 100 % gives no value at all.
    static std::optional<BatteryInfo> fromValue(const QByteArray &value);

    friend bool operator==(const BatteryInfo &, const BatteryInfo &) = default;
};

} // namespace HeadsetProtocol

Q_DECLARE_METATYPE(HeadsetProtocol::BatteryInfo)
