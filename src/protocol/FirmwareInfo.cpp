/*
 * Reads update flags and version strings out of decoded TLV items, in two layouts that give the
 * same type numbers different meanings. isCombinedFirmwareTlv tells them apart; the parsers do not
 * check it themselves.
 */
#include "protocol/FirmwareInfo.h"

namespace HeadsetProtocol {

std::optional<FirmwareInfo> FirmwareInfo::fromTlv(const TlvMessage &message)
{
    FirmwareInfo info;
    const auto flag = [&message](quint8 type, bool &out) {
        const auto item = message.find(type);
        if (item && item->value.size() == 1)
            out = quint8(item->value[0]) == 1;
    };
    flag(0x00, info.otaFlag);
    flag(0x01, info.headsetOtaFlag);
    flag(0x02, info.dongleOtaFlag);
    if (const auto item = message.find(0x03))
        info.headsetVersion = TlvMessage::decodeString(*item);
    if (const auto item = message.find(0x04))
        info.dongleVersion = TlvMessage::decodeString(*item);
    return info;
}

void parseFirmwarePart(FirmwareInfo &info, const TlvMessage &message, bool isDongle)
{
    if (const auto item = message.find(0x00); item && !item->value.isEmpty())
        (isDongle ? info.dongleOtaFlag : info.headsetOtaFlag) = quint8(item->value[0]) == 1;
    if (const auto item = message.find(0x01))
        (isDongle ? info.dongleVersion : info.headsetVersion) = TlvMessage::decodeString(*item);
    // Recomputed from both parts, so parsing the receiver keeps a flag found earlier for the
    // headset in the same info.
    info.otaFlag = info.headsetOtaFlag || info.dongleOtaFlag;
}

bool isCombinedFirmwareTlv(const TlvMessage &message)
{
    if (message.find(0x02) || message.find(0x03) || message.find(0x04))
        return true;
    // 0x01 is a flag here but a version in the per-part layout, so only a single byte of 0 or 1
    // counts; the character "2" (0x32) does not.
    const auto item = message.find(0x01);
    return item && item->value.size() == 1 && quint8(item->value[0]) <= 1;
}

} // namespace HeadsetProtocol
