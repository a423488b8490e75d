#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace OtaModule {

// The receiver's client list entry: channel 2 is the receiver itself, every
// other channel a headset.
struct ClientInfo
{
    std::uint8_t channel = 0;
    std::uint8_t supportOta = 0; // copied as delivered; only logged
    std::array<std::uint8_t, 6> address{};
    std::string name;
};

constexpr std::uint8_t kDongleChannel = 2;

} // namespace OtaModule
