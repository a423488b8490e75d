#pragma once

#include "protocol/EQData.h"

#include <QByteArray>

#include <optional>

// The equalizer items as the device reads and writes them: 0x01 index,
// 0x02 band count, 0x03 frequencies (u16 LE), 0x04 gains (i16 LE), 0x05 Q
// (u16 LE), 0x06 filter types (u8), 0x07 total gain (one signed byte, only
// when not 0). The record is only a holder here; its own codec is not used.
namespace SimHeadset::SimEqCodec {

// A curve the device accepts, or nothing.
std::optional<HeadsetProtocol::EQData> decode(const QByteArray &tlvList);
QByteArray encode(const HeadsetProtocol::EQData &eq);

} // namespace SimHeadset::SimEqCodec
