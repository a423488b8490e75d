#pragma once

#include "libcorant/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Corant {

// One built update command or response frame.
struct UpdateCommandFrame
{
    std::uint8_t sn = 0;
    Bytes frame;
};

using UpdateFramePtr = std::shared_ptr<UpdateCommandFrame>;

struct ParsedUpdateFrame
{
    bool isResponse = false;
    bool replyWanted = false;
    std::uint8_t sn = 0;
    std::uint8_t opcode = 0;
    std::uint8_t status = 0;
    const std::uint8_t *data = nullptr;
    std::size_t length = 0;
};

// Null (and the counter untouched) when the payload does not fit the 16-bit
// length field; frames are never cut.
UpdateFramePtr makeUpdateCommandFrame(std::uint8_t &counter, std::uint8_t opcode, const std::uint8_t *payload,
                                      std::size_t length);
UpdateFramePtr makeUpdateResponse(std::uint8_t opcode, std::uint8_t sn, const std::uint8_t *payload,
                                  std::size_t length);
bool parseUpdateFrame(const std::uint8_t *bytes, std::size_t n, ParsedUpdateFrame &out);

} // namespace Corant
