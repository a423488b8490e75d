#pragma once

#include "protocol/TlvMessage.h"

#include <QMetaType>

namespace HeadsetProtocol {

// Identity from GetBasicInfo 0xFF: company, brand and product identifiers.
struct DeviceIdInfo
{
    quint16 cid = 0;
    quint16 bid = 0;
    quint16 pid = 0;

    friend bool operator==(const DeviceIdInfo &, const DeviceIdInfo &) = default;
};

// Items 0x01 CID, 0x02 BID, 0x03 PID, each u16 little-endian (0 unless length 2).
DeviceIdInfo parseDeviceIdInfo(const TlvMessage &message);

} // namespace HeadsetProtocol

Q_DECLARE_METATYPE(HeadsetProtocol::DeviceIdInfo)
