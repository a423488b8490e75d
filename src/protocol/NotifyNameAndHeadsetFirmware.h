#pragma once

#include "protocol/TlvMessage.h"

#include <QMetaType>

#include <optional>

namespace HeadsetProtocol {

struct NotifyNameAndHeadsetFirmware
{
    QString name;
    QString headsetFirmware;
    bool otaFlag = false;

    friend bool operator==(const NotifyNameAndHeadsetFirmware &, const NotifyNameAndHeadsetFirmware &) = default;
};

// Reads 0x00 (update flag) and 0x01 (firmware text) of a list into data.
void parseOtaFlagAndFirmware(NotifyNameAndHeadsetFirmware &data, const TlvMessage &message);

// The value of DeviceNotify item 0x03; no value when it is not a TLV list or
// carries nothing.
std::optional<NotifyNameAndHeadsetFirmware> parseNotifyNameAndHeadsetFirmware(const QByteArray &value);

} // namespace HeadsetProtocol

Q_DECLARE_METATYPE(HeadsetProtocol::NotifyNameAndHeadsetFirmware)
