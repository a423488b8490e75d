/*
 * Decodes a nested TLV list into a name, a firmware text and an update flag, and gives no value
 * when none of the three is present.
 */
#include "protocol/NotifyNameAndHeadsetFirmware.h"

namespace HeadsetProtocol {

void parseOtaFlagAndFirmware(NotifyNameAndHeadsetFirmware &data, const TlvMessage &message)
{
    if (const auto item = message.find(0x00); item && !item->value.isEmpty())
        data.otaFlag = quint8(item->value[0]) == 1;
    if (const auto item = message.find(0x01))
        data.headsetFirmware = TlvMessage::decodeString(*item);
}

std::optional<NotifyNameAndHeadsetFirmware> parseNotifyNameAndHeadsetFirmware(const QByteArray &value)
{
    TlvMessage message(value);
    if (!message.parse())
        return std::nullopt;
    NotifyNameAndHeadsetFirmware data;
    if (const auto item = message.find(0x02))
        data.name = TlvMessage::decodeString(*item);
    parseOtaFlagAndFirmware(data, message);
    // The nested list is a fallback: it is read when the outer one gave neither firmware text nor
    // a set flag, so outer values are not overwritten.
    if (data.headsetFirmware.isEmpty() && !data.otaFlag) {
        if (const auto nested = message.find(0x05)) {
            TlvMessage inner(nested->value);
            if (inner.parse())
                parseOtaFlagAndFirmware(data, inner);
        }
    }
    if (data.name.isEmpty() && data.headsetFirmware.isEmpty() && !data.otaFlag)
        return std::nullopt;
    return data;
}

} // namespace HeadsetProtocol
