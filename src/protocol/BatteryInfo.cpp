/*
 * Decodes battery bytes and judges each by its low seven bits, so charging does not affect the
 * range check: 0xE4 is 100 % and charging, 0xE5 is 101 % and refused. The first byte decides
 * whether there is a result at all.
 */
#include "protocol/BatteryInfo.h"

#include <QDebug>

namespace HeadsetProtocol {

std::optional<BatteryInfo> BatteryInfo::fromValue(const QByteArray &value)
{
    BatteryInfo info;
    info.levelL = value.isEmpty() ? 0 : quint8(value[0]);
    if (!isRealLevel(info.levelL)) {
        qWarning() << "Battery level out of range:" << percent(info.levelL) << "(should be 0-100)";
        return std::nullopt;
    }
    const auto optionalLevel = [&value](int i) -> std::optional<quint8> {
        // A byte that was not sent is normal and gives no warning.
        if (value.size() <= i)
            return std::nullopt;
        const quint8 level = quint8(value[i]);
        if (!isRealLevel(level)) {
            qWarning() << "Battery level out of range:" << percent(level) << "(should be 0-100)";
            return std::nullopt;
        }
        return level;
    };
    info.levelR = optionalLevel(1);
    info.levelC = optionalLevel(2);
    return info;
}

} // namespace HeadsetProtocol
