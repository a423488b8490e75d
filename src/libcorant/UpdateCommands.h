#pragma once

#include "libcorant/Executor.h"

#include <cstdint>

namespace Corant {

// What the target information reply says; zeroed by the procedure, written
// only for the TLVs a reply carries.
struct TargetInfo
{
    bool tlv8FirstIsOne = false;
    bool tlv8SecondIsOne = false;
    bool tlv9FirstIsZero = false;
};

enum UpdateOpcode : std::uint8_t {
    OpTargetInfo = 0x03,
    OpSwitchMode = 0x0B,
    OpFileInfo = 0xE1,
    OpCheckAllowed = 0xE2,
    OpEnterUpdate = 0xE3,
    OpBlockRequest = 0xE5,
    OpReadResult = 0xE6,
    OpFinish = 0xE7,
    OpSizeNotice = 0xE8,
};

// The single update commands: each sends one command frame on `channel`
// and checks the matching response. Outputs are written only on success.
Task queryTargetInfo(Executor &ex, int channel, std::uint8_t &counter, TargetInfo &info);
Task queryUpdateFileInfo(Executor &ex, int channel, std::uint8_t &counter, std::uint32_t &offset,
                         std::uint16_t &length);
Task checkUpdateAllowed(Executor &ex, int channel, std::uint8_t &counter, std::uint8_t &verdict,
                        const std::uint8_t *bytes, std::size_t count);
Task enterUpdateMode(Executor &ex, int channel, std::uint8_t &counter);
Task readUpdateResult(Executor &ex, int channel, std::uint8_t &counter, std::uint8_t &status);
Task switchMode(Executor &ex, int channel, std::uint8_t &counter);
Task finishUpdate(Executor &ex, int channel, std::uint8_t &counter);

// The TLV walk of the target information reply.
void readTargetInfo(const std::uint8_t *payload, std::size_t n, TargetInfo &info);

} // namespace Corant
