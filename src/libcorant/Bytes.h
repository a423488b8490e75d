/*
 * Appends and reads big-endian 16-bit and 32-bit numbers; the readers need 2 or 4 readable bytes
 * at p.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace Corant {

using Bytes = std::vector<std::uint8_t>;

// Only the low 16 bits are kept: 0x12345 appends 0x23, 0x45.
inline void appendBe16(Bytes &out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

inline void appendBe32(Bytes &out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

inline std::uint32_t readBe16(const std::uint8_t *p) { return (std::uint32_t(p[0]) << 8) | p[1]; }

inline std::uint32_t readBe32(const std::uint8_t *p)
{
    // Widened before shifting: a byte promotes to int, where a shift by 24 could overflow.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

} // namespace Corant
