#pragma once

#include "libcorant/WriteDataRequest.h"

#include <cstddef>
#include <cstdint>

namespace Corant {

enum class LinkOpcode : int {
    Carry = 0,
    QueryMode = 1,
    ListClients = 2,
    Connect = 4,
    Disconnect = 5,
    MarkAuthenticated = 6,
};

constexpr std::size_t kLinkFrameOverhead = 8;
constexpr std::size_t kMaxLinkPayload = 0xFFFF - 1;

// A link frame as a pending write request. Null when the channel does not
// fit the 4-bit field or the payload does not fit the 16-bit length: the
// frame is refused rather than cut.
WriteRequestPtr makeLinkFrame(int channel, int opcode, const std::uint8_t *payload, std::size_t length);
inline WriteRequestPtr makeLinkFrame(int channel, LinkOpcode opcode, const Bytes &payload)
{
    return makeLinkFrame(channel, static_cast<int>(opcode), payload.data(), payload.size());
}

} // namespace Corant
