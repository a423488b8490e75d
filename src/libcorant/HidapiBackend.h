#pragma once

#include "libcorant/HidBackend.h"

namespace Corant {

// Lists the hidraw interfaces through libudev and opens the node itself:
// hidapi's writes cannot be bounded or interrupted, poll() on the node can.
// On a real node a write() that has started can still block in the kernel
// for seconds (the device's output endpoint) and no cancel reaches it there;
// the tasks above give up at their own time-outs all the same.
class HidapiBackend final : public HidBackend
{
public:
    std::vector<HidInterfaceRecord> enumerate() override;
    std::unique_ptr<HidConnection> open(const std::string &devicePath) override;
};

// Reads the hid bus's "HID_ID" property ("0003:00000124:0000EF01").
bool parseHidId(const char *text, unsigned &bus, std::uint16_t &vendorId, std::uint16_t &productId);

} // namespace Corant
