/*
 * Turns the host's byte stream into link frames and converts link and update frames to and from
 * bytes. feed keeps its state between calls, so a frame may span several reports. An update frame
 * travels as the payload of a link frame: decodeUpdate reads it after feed has delivered the outer
 * frame, and on the way out encodeUpdateFrame comes before encodeLinkFrame.
 */
#include "HostFrameDecoder.h"

namespace SimReceiver {

std::vector<HostLinkFrame> HostFrameDecoder::feed(const std::uint8_t *bytes, std::size_t n)
{
    std::vector<HostLinkFrame> out;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        switch (m_state) {
        case State::Start1:
            if (b == 0x4A)
                m_state = State::Start2;
            break;
        case State::Start2:
            // A repeated 0x4A may itself be the start, so 4A 4A 4C is still recognised.
            m_state = b == 0x4C ? State::Channel : (b == 0x4A ? State::Start2 : State::Start1);
            break;
        case State::Channel:
            m_frame = HostLinkFrame{};
            // The channel sits in the upper four bits: 0x10 is channel 1.
            m_frame.channel = b >> 4;
            m_state = State::Reserved;
            break;
        case State::Reserved:
            m_state = State::Len1;
            break;
        case State::Len1:
            // The length is big-endian and counts the opcode plus the payload: 00 07 means one
            // opcode and six payload bytes.
            m_length = std::size_t(b) << 8;
            m_state = State::Len2;
            break;
        case State::Len2:
            m_length |= b;
            m_body.clear();
            // With length 0 there is no body to collect; the End state then drops the frame, as it
            // has no opcode.
            m_state = m_length == 0 ? State::End : State::Body;
            break;
        case State::Body:
            m_body.push_back(b);
            if (m_body.size() == m_length)
                m_state = State::End;
            break;
        case State::End:
            // A wrong end marker drops the frame silently, and the scan starts over with the next
            // byte.
            if (b == 0xED && !m_body.empty()) {
                m_frame.opcode = m_body[0];
                m_frame.payload.assign(m_body.begin() + 1, m_body.end());
                out.push_back(m_frame);
            }
            m_state = State::Start1;
            break;
        }
    }
    return out;
}

std::optional<UpdateFrame> HostFrameDecoder::decodeUpdate(const Bytes &p)
{
    // Nine bytes is the smallest command: seven of header, the sn and the end marker.
    if (p.size() < 9 || p[0] != 0xFE || p[1] != 0xDC || p[2] != 0xBA || p.back() != 0xEF)
        return std::nullopt;
    UpdateFrame f;
    f.command = (p[3] & 0x80) != 0;
    f.opcode = p[4];
    const std::size_t length = (std::size_t(p[5]) << 8) | p[6];
    // The length covers what lies between header and end marker, hence 7 + length + 1 bytes in
    // total.
    if (p.size() != length + 8)
        return std::nullopt;
    if (f.command) {
        if (length < 1)
            return std::nullopt;
        f.sn = p[7];
        f.payload.assign(p.begin() + 8, p.begin() + 8 + static_cast<long>(length - 1));
    } else {
        // A response carries a status before its sn, so it needs at least two bytes.
        if (length < 2)
            return std::nullopt;
        f.status = p[7];
        f.sn = p[8];
        f.payload.assign(p.begin() + 9, p.begin() + 9 + static_cast<long>(length - 2));
    }
    return f;
}

// Builds what feed parses: channel 1, opcode 2 and payload 00 give 4A 4C 10 00 00 02 02 00 ED.
Bytes encodeLinkFrame(int channel, int opcode, const Bytes &payload)
{
    Bytes b{0x4A, 0x4C, static_cast<std::uint8_t>(channel << 4), 0x00};
    const std::size_t length = payload.size() + 1;
    b.push_back(static_cast<std::uint8_t>(length >> 8));
    b.push_back(static_cast<std::uint8_t>(length));
    b.push_back(static_cast<std::uint8_t>(opcode));
    b.insert(b.end(), payload.begin(), payload.end());
    b.push_back(0xED);
    return b;
}

Bytes encodeUpdateFrame(const UpdateFrame &f)
{
    Bytes b{0xFE, 0xDC, 0xBA, static_cast<std::uint8_t>(f.command ? 0xC0 : 0x00), f.opcode};
    // Counts the sn, and for a response the status as well: a command with four payload bytes has
    // length 5.
    const std::size_t length = f.payload.size() + (f.command ? 1 : 2);
    b.push_back(static_cast<std::uint8_t>(length >> 8));
    b.push_back(static_cast<std::uint8_t>(length));
    if (f.command) {
        b.push_back(f.sn);
    } else {
        b.push_back(f.status);
        b.push_back(f.sn);
    }
    b.insert(b.end(), f.payload.begin(), f.payload.end());
    b.push_back(0xEF);
    return b;
}

} // namespace SimReceiver
