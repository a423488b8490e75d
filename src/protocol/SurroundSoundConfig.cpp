/*
 * Converts the surround settings to and from a type-length-value list, with range checks in both
 * directions. toTlv() refuses an invalid config as a whole, while fromTlv() replaces or ignores
 * single bad values and keeps the rest. fromTlv() looks up items already split, so the message
 * must have been parsed before.
 */
#include "protocol/SurroundSoundConfig.h"

#include <QDebug>

namespace HeadsetProtocol {

bool SurroundSoundConfig::isValid() const
{
    if (mode > 2) {
        qWarning() << "Invalid surround mode:" << mode;
        return false;
    }
    if (position > 8) {
        qWarning() << "Invalid position:" << position;
        return false;
    }
    if (roomSize > 2) {
        qWarning() << "Invalid room size:" << roomSize;
        return false;
    }
    return true;
}

QByteArray SurroundSoundConfig::toTlv() const
{
    // mode and position are checked too, although not written, so an out-of-range mode gives an
    // empty array.
    if (!isValid()) {
        qWarning() << "Cannot convert invalid SurroundSoundConfig to TLV";
        return {};
    }
    QByteArray out;
    // The enable byte is inverted: enabled 1 with roomSize 2 gives 01 01 00 04 01 02.
    TlvMessage::appendItem(out, 0x01, QByteArray(1, enabled ? char(0x00) : char(0x01)));
    TlvMessage::appendItem(out, 0x04, QByteArray(1, char(roomSize)));
    return out;
}

std::optional<SurroundSoundConfig> SurroundSoundConfig::fromTlv(const TlvMessage &message)
{
    SurroundSoundConfig config;
    bool carriesItem = false;
    const auto byteOf = [&message, &carriesItem](quint8 type) -> std::optional<quint8> {
        const auto item = message.find(type);
        if (!item || item->value.size() != 1)
            return std::nullopt;
        // Set for a bad value as well: a lone type 0x02 with value 5 yields a config with mode 0,
        // not an empty result.
        carriesItem = true;
        return quint8(item->value[0]);
    };
    if (const auto v = byteOf(0x01)) {
        if (*v == 0x00)
            config.enabled = 1;
        else if (*v == 0x01)
            config.enabled = 0;
        else
            qWarning() << "Invalid surround enable value:" << *v;
    }
    if (const auto v = byteOf(0x02)) {
        if (*v <= 2) {
            config.mode = *v;
        } else {
            qWarning() << "Invalid surround mode value:" << *v;
            config.mode = 0;
        }
    }
    if (const auto v = byteOf(0x03)) {
        if (*v <= 8) {
            config.position = *v;
        } else {
            qWarning() << "Invalid position value:" << *v;
            config.position = 0;
        }
    }
    if (const auto v = byteOf(0x04)) {
        if (*v <= 2) {
            config.roomSize = *v;
        } else {
            qWarning() << "Invalid roomSize value:" << *v;
            config.roomSize = 1;
        }
    }
    if (!carriesItem)
        return std::nullopt;
    return config;
}

} // namespace HeadsetProtocol
