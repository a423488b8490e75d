#pragma once

#include "protocol/TlvMessage.h"

#include <QMetaType>

#include <optional>

namespace HeadsetProtocol {

struct SurroundSoundConfig
{
    quint8 enabled = 1;  // used as bool; on the wire 0x00 means on
    quint8 mode = 0;     // 0..2
    quint8 position = 0; // 0..8
    quint8 roomSize = 1; // 0..2

    bool isValid() const;
    // Only enabled and roomSize are sent: 01 01 ee 04 01 rr.
    QByteArray toTlv() const;
    // No value unless the list carries at least one surround item (types
    // 0x01-0x04 of length 1): an empty or foreign list confirms nothing.
    static std::optional<SurroundSoundConfig> fromTlv(const TlvMessage &message);

    friend bool operator==(const SurroundSoundConfig &, const SurroundSoundConfig &) = default;
};

} // namespace HeadsetProtocol

Q_DECLARE_METATYPE(HeadsetProtocol::SurroundSoundConfig)
