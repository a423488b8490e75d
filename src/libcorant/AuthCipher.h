#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Corant {

using Block16 = std::array<std::uint8_t, 16>;
using Address6 = std::array<std::uint8_t, 6>;

// The keyed function of the challenge-response handshake: the Bluetooth E1
// function (SAFER+ Ar and Ar'), all 16 output bytes (SRES then ACO).
class AuthCipher
{
public:
    static Block16 e1(const Block16 &key, const Block16 &challenge, const Address6 &address);
};

// With the configured key and address constant.
Block16 computeAuthResponse(const Block16 &challenge);

// 0x01 followed by the response to bytes 1..16 of the peer's challenge
// message; the caller guarantees at least 17 bytes.
std::array<std::uint8_t, 17> makeAuthAnswer(const std::uint8_t *message);

} // namespace Corant
