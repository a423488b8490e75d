#pragma once

#include "libcorant/AuthCipher.h"

#include <array>
#include <optional>
#include <string>

namespace Corant {

// The shared values of the handshake. They must equal the device firmware's
// and come from the configuration, not from the code: the environment
// variables CORANT_AUTH_KEY (32 hex digits), CORANT_AUTH_ADDRESS (12) and
// CORANT_AUTH_ACK (10). Without CORANT_AUTH_KEY the key is all zero and a
// device with a real key refuses the handshake.
struct AuthSettings
{
    Block16 key{};
    Address6 address{};
    std::array<std::uint8_t, 5> ack{{0x06, 0x4A, 0x4C, 0x41, 0x4B}};

    static AuthSettings fromEnvironment();
    // The override of setCurrent() when there is one, else the environment
    // as it was at the first call.
    static AuthSettings current();
    // The next current() reads the environment again (tests).
    static void forgetEnvironment();
    static void setCurrent(const std::optional<AuthSettings> &settings);
};

// Decodes exactly `out.size()` bytes of hex; false on anything else.
template<std::size_t N>
bool parseHexBytes(const std::string &text, std::array<std::uint8_t, N> &out);

} // namespace Corant
