/*
 * Decodes a GetBasicInfo answer item by item. Each item stands alone: a missing or bad one leaves
 * its member at the default and the rest is still read, so fromTlv always returns a value. Items
 * that hold lists are parsed as TLV messages of their own and handed to the type that knows them.
 * isValid is a separate check that fromTlv does not run.
 */
#include "protocol/DeviceInfo.h"

#include <QDebug>

namespace HeadsetProtocol {

namespace {

// A missing item and one whose content does not parse look the same to the caller, which skips
// both.
std::optional<TlvMessage> nestedList(const TlvMessage &message, quint8 type)
{
    const auto item = message.find(type);
    if (!item)
        return std::nullopt;
    TlvMessage nested(item->value);
    if (!nested.parse())
        return std::nullopt;
    return nested;
}

std::optional<quint8> singleByte(const TlvMessage &message, quint8 type)
{
    const auto item = message.find(type);
    if (!item || item->value.size() != 1)
        return std::nullopt;
    return quint8(item->value[0]);
}

} // namespace

bool DeviceInfo::isValid() const
{
    // A level that is absent passes; only one that is present must be in range.
    const auto levelOk = [](std::optional<quint8> level) { return !level || BatteryInfo::isRealLevel(*level); };
    // The defaults pass too, so a valid result does not mean that the answer held these items. The
    // name, EQ, firmware and ids are not checked here.
    return BatteryInfo::isRealLevel(battery.levelL) && levelOk(battery.levelR) && levelOk(battery.levelC)
           && toneVolume >= 1 && toneVolume <= 7 && volumeLock <= 100
           && (!dongleHeadsetLink || *dongleHeadsetLink <= 1);
}

std::optional<DeviceInfo> DeviceInfo::fromTlv(const TlvMessage &message)
{
    DeviceInfo info;
    if (const auto item = message.find(0x01)) {
        if (const auto battery = BatteryInfo::fromValue(item->value)) {
            info.battery = *battery;
            info.hasBattery = true;
        }
    }
    if (const auto item = message.find(0x02))
        info.name = TlvMessage::decodeString(*item);
    if (const auto eq = nestedList(message, 0x03))
        info.eqData = EQData::fromTlv(*eq);
    // Item 0x04 has two shapes: a combined list, which sets the whole firmware record, or a single
    // part, which is filled into an empty record.
    if (const auto fw = nestedList(message, 0x04)) {
        if (isCombinedFirmwareTlv(*fw)) {
            info.firmware = FirmwareInfo::fromTlv(*fw);
        } else {
            if (!info.firmware)
                info.firmware = FirmwareInfo{};
            parseFirmwarePart(*info.firmware, *fw, true);
        }
    }
    // Read after 0x04 whatever the order in the answer, because a combined 0x04 assigns the whole
    // record and would wipe out this part.
    if (const auto fw = nestedList(message, 0x05)) {
        if (!info.firmware)
            info.firmware = FirmwareInfo{};
        parseFirmwarePart(*info.firmware, *fw, false);
    }
    if (const auto tone = singleByte(message, 0x06)) {
        if (*tone >= 1 && *tone <= 7) {
            info.toneVolume = *tone;
            info.hasToneVolume = true;
        } else {
            qWarning() << "Invalid tone volume:" << *tone << "(should be 1-7)";
        }
    }
    if (const auto lock = singleByte(message, 0x07)) {
        // A refused value leaves volumeLock at 0, the same as an absent item.
        if (*lock <= 100)
            info.volumeLock = *lock;
        else
            qWarning() << "Invalid volume lock percentage:" << *lock << "(should be 0-100)";
    }
    if (const auto surround = nestedList(message, 0x08)) {
        if (const auto config = SurroundSoundConfig::fromTlv(*surround)) {
            info.surround = *config;
            info.hasSurround = true;
        }
    }
    if (const auto item = message.find(0x17)) {
        // The wire value is inverted: 00 means noise reduction on (true), 01 means off (false).
        if (item->value.size() == 1 && quint8(item->value[0]) <= 1)
            info.micDenoising = quint8(item->value[0]) == 0;
        else
            qWarning() << "Invalid mic denoising TLV 0x17 (expect one byte, 00 or 01)";
    }
    if (const auto item = message.find(0x09); item && !item->value.isEmpty()) {
        // Only the first byte counts here; extra bytes are ignored, unlike in 0x17.
        const quint8 link = quint8(item->value[0]);
        if (link <= 1)
            info.dongleHeadsetLink = link;
        else
            qWarning() << "Invalid dongle/headset link TLV 0x09 value:" << link << "(expect 0x00 or 0x01)";
    }
    if (const auto id = nestedList(message, 0xFF))
        info.deviceIdInfo = parseDeviceIdInfo(*id);
    if (const auto item = message.find(0x0B); item && !item->value.isEmpty())
        info.deviceId = item->value;
    return info;
}

} // namespace HeadsetProtocol
