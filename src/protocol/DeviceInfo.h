#pragma once

#include "protocol/BatteryInfo.h"
#include "protocol/DeviceIdInfo.h"
#include "protocol/EQData.h"
#include "protocol/FirmwareInfo.h"
#include "protocol/SurroundSoundConfig.h"

#include <QMetaType>

#include <optional>

namespace HeadsetProtocol {

// A decoded GetBasicInfo answer. A member means something only when its item
// was in the answer, which the has-flags and optionals tell.
struct DeviceInfo
{
    BatteryInfo battery;
    bool hasBattery = false; // a real reading (not over 100 %) was in the answer
    QString name;
    std::optional<EQData> eqData;
    std::optional<FirmwareInfo> firmware;
    std::optional<DeviceIdInfo> deviceIdInfo;
    quint8 toneVolume = 1;
    bool hasToneVolume = false; // toneVolume came from the answer
    quint8 volumeLock = 0;
    SurroundSoundConfig surround;
    bool hasSurround = false; // the answer carried a surround item
    std::optional<bool> micDenoising; // true = noise reduction on
    std::optional<quint8> dongleHeadsetLink; // 0 linked, 1 not linked
    QByteArray deviceId;

    bool isValid() const;
    static std::optional<DeviceInfo> fromTlv(const TlvMessage &message);
};

} // namespace HeadsetProtocol

Q_DECLARE_METATYPE(HeadsetProtocol::DeviceInfo)
