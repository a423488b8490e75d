#pragma once

#include <string>

namespace OtaModule {

// One HID interface as libcorant lists it (all UTF-8).
struct UsbDeviceInfo
{
    std::string hardwareId;
    std::string devicePath; // what CreateExecutorHandle opens
    std::string name;
};

} // namespace OtaModule
