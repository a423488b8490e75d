/*
 * Builds an outgoing link frame in a new write request. The length field is the payload plus one
 * for the opcode: two bytes on channel 3 give 4A 4C 30 00 00 03, opcode, payload, ED, 10 bytes in
 * all.
 */
#include "libcorant/LinkFrame.h"

namespace Corant {

WriteRequestPtr makeLinkFrame(int channel, int opcode, const std::uint8_t *payload, std::size_t length)
{
    if (channel < 0 || channel > 15 || length > kMaxLinkPayload || (length > 0 && !payload))
        return nullptr;
    auto request = std::make_shared<WriteDataRequest>();
    Bytes &b = request->bytes;
    b.reserve(length + kLinkFrameOverhead);
    b.push_back(0x4A);
    b.push_back(0x4C);
    b.push_back(static_cast<std::uint8_t>(channel << 4));
    b.push_back(0x00);
    appendBe16(b, static_cast<std::uint32_t>(length + 1));
    b.push_back(static_cast<std::uint8_t>(opcode));
    b.insert(b.end(), payload, payload + length);
    b.push_back(0xED);
    return request;
}

} // namespace Corant
