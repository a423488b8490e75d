/*
 * Reads three ids from a TLV list, where a missing item ends up the same as a sent zero.
 */
#include "protocol/DeviceIdInfo.h"

namespace HeadsetProtocol {

DeviceIdInfo parseDeviceIdInfo(const TlvMessage &message)
{
    const auto u16 = [&message](quint8 type) -> quint16 {
        const auto item = message.find(type);
        if (!item || item->value.size() != 2)
            return 0;
        // Bytes 34 12 give 0x1234.
        return quint16(quint8(item->value[0]) | (quint8(item->value[1]) << 8));
    };
    return DeviceIdInfo{u16(0x01), u16(0x02), u16(0x03)};
}

} // namespace HeadsetProtocol
