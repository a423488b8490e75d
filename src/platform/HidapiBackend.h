#pragma once

#include "platform/HidBackend.h"

namespace Platform {

// hidapi over hidraw. hidapi's global state is not thread-safe: every call
// not bound to one open device runs under one process-wide lock.
class HidapiBackend final : public HidBackend
{
public:
    int init() override;
    int exit() override;
    std::vector<HidDeviceRecord> enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidDevice> openPath(const std::string &path) override;
    std::unique_ptr<HidDevice> openPathWithReason(const std::string &path, OpenFailure *failure) override;
    std::wstring lastError() override;
};

} // namespace Platform
