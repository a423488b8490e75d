#pragma once

#include <memory>
#include <string>

namespace Platform {

// Where a HID interface sits on the USB bus: the place of the USB device
// that holds its node. A device keeps its place when it re-enumerates under
// other ids (a receiver switching into its update mode), so the place tells
// one physical device from another of the same model.
class UsbPlacement
{
public:
    virtual ~UsbPlacement() = default;

    // The place of the device behind a published HID path; empty when unknown.
    virtual std::string placeOf(const std::string &hidPath) const = 0;
};

// The machine's placement (sysfs), or what a test installed.
std::shared_ptr<UsbPlacement> usbPlacement();
// Null puts the machine's placement back.
void setUsbPlacement(std::shared_ptr<UsbPlacement> placement);

} // namespace Platform
