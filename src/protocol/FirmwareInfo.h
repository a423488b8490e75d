#pragma once

#include "protocol/TlvMessage.h"

#include <QMetaType>

#include <optional>

namespace HeadsetProtocol {

struct FirmwareInfo
{
    bool otaFlag = false;
    bool headsetOtaFlag = false;
    bool dongleOtaFlag = false;
    QString headsetVersion;
    QString dongleVersion;

    // Combined layout: 0x00/0x01/0x02 flags, 0x03 headset and 0x04 receiver version.
    static std::optional<FirmwareInfo> fromTlv(const TlvMessage &message);

    friend bool operator==(const FirmwareInfo &, const FirmwareInfo &) = default;
};

// Per-part layout: 0x00 update flag, 0x01 version of the headset or receiver.
void parseFirmwarePart(FirmwareInfo &info, const TlvMessage &message, bool isDongle);
bool isCombinedFirmwareTlv(const TlvMessage &message);

} // namespace HeadsetProtocol

Q_DECLARE_METATYPE(HeadsetProtocol::FirmwareInfo)
