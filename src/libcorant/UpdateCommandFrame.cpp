/*
 * Builds and parses update frames of one common layout: three start bytes, a flags byte, an
 * opcode, a big-endian 16-bit length, the counted bytes and an end byte. Both builders go through
 * build() and differ in the flags and in the head placed before the payload; the parser uses the
 * flags to tell the two heads apart.
 */
#include "libcorant/UpdateCommandFrame.h"

namespace Corant {

namespace {

constexpr std::uint8_t kStart[3] = {0xFE, 0xDC, 0xBA};
constexpr std::uint8_t kEnd = 0xEF;

UpdateFramePtr build(std::uint8_t flags, std::uint8_t opcode, const std::uint8_t *head, std::size_t headLength,
                     const std::uint8_t *payload, std::size_t length)
{
    const std::size_t declared = headLength + length;
    if (declared > 0xFFFF || (length > 0 && !payload))
        return nullptr;
    auto f = std::make_shared<UpdateCommandFrame>();
    Bytes &b = f->frame;
    // The 8 extra bytes are the three start bytes, flags, opcode, two length bytes and the end
    // byte.
    b.reserve(declared + 8);
    b.insert(b.end(), kStart, kStart + 3);
    b.push_back(flags);
    b.push_back(opcode);
    appendBe16(b, static_cast<std::uint32_t>(declared));
    b.insert(b.end(), head, head + headLength);
    b.insert(b.end(), payload, payload + length);
    b.push_back(kEnd);
    return f;
}

} // namespace

UpdateFramePtr makeUpdateCommandFrame(std::uint8_t &counter, std::uint8_t opcode, const std::uint8_t *payload,
                                      std::size_t length)
{
    const std::uint8_t head[1] = {counter};
    auto f = build(0xC0, opcode, head, 1, payload, length);
    if (!f)
        return nullptr;
    // The frame keeps the number it was sent with; the 8-bit counter then moves on and wraps from
    // 255 to 0.
    f->sn = counter;
    ++counter;
    return f;
}

UpdateFramePtr makeUpdateResponse(std::uint8_t opcode, std::uint8_t sn, const std::uint8_t *payload,
                                  std::size_t length)
{
    const std::uint8_t head[2] = {0x00, sn};
    auto f = build(0x00, opcode, head, 2, payload, length);
    if (f)
        f->sn = sn;
    return f;
}

bool parseUpdateFrame(const std::uint8_t *bytes, std::size_t n, ParsedUpdateFrame &out)
{
    // The shortest command has 8 fixed bytes and its counter byte, hence 9.
    if (!bytes || n < 9 || bytes[0] != kStart[0] || bytes[1] != kStart[1] || bytes[2] != kStart[2]
        || bytes[n - 1] != kEnd)
        return false;
    ParsedUpdateFrame p;
    p.isResponse = (bytes[3] & 0x80) == 0;
    p.replyWanted = (bytes[3] & 0x40) != 0;
    p.opcode = bytes[4];
    const std::size_t declared = readBe16(bytes + 5);
    if (n < declared + 8)
        return false;
    if (!p.isResponse) {
        if (declared < 1)
            return false;
        p.sn = bytes[7];
        p.data = bytes + 8;
        p.length = declared - 1;
    } else {
        if (declared < 2)
            return false;
        p.status = bytes[7];
        p.sn = bytes[8];
        p.data = bytes + 9;
        p.length = declared - 2;
    }
    // `data` points into the caller's bytes, which must outlive the result; on failure `out` stays
    // as it was.
    out = p;
    return true;
}

} // namespace Corant
