#pragma once

#include "libcorant/HidBackend.h"

namespace Corant {

// Lists interfaces through hidapi (hidraw) and opens the hidraw node itself:
// hidapi's writes cannot be bounded or interrupted, poll() on the node can.
class HidapiBackend final : public HidBackend
{
public:
    std::vector<HidInterfaceRecord> enumerate() override;
    std::unique_ptr<HidConnection> open(const std::string &devicePath) override;
};

} // namespace Corant
