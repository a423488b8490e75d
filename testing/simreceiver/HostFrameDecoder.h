#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace SimReceiver {

using Bytes = std::vector<std::uint8_t>;

// A link frame as the device receives it from the host.
struct HostLinkFrame
{
    int channel = 0;
    int opcode = 0;
    Bytes payload;
};

// An update command or response frame inside a Carry payload.
struct UpdateFrame
{
    bool command = false;
    std::uint8_t opcode = 0;
    std::uint8_t sn = 0;
    std::uint8_t status = 0;
    Bytes payload;
};

// The device's own reading of the host's report stream: a small state
// machine that scans for the start marker byte by byte.
class HostFrameDecoder
{
public:
    // Feeds the 64 payload bytes of one report; returns completed frames.
    std::vector<HostLinkFrame> feed(const std::uint8_t *bytes, std::size_t n);

    static std::optional<UpdateFrame> decodeUpdate(const Bytes &payload);

private:
    enum class State { Start1, Start2, Channel, Reserved, Len1, Len2, Body, End };
    State m_state = State::Start1;
    HostLinkFrame m_frame;
    std::size_t m_length = 0;
    Bytes m_body;
};

// Device-side encoders.
Bytes encodeLinkFrame(int channel, int opcode, const Bytes &payload);
Bytes encodeUpdateFrame(const UpdateFrame &frame);

} // namespace SimReceiver
