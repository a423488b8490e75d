/*
 * Makes the HID and discovery records known to Qt's meta-type system, which needs this to copy
 * them into queued signal calls between threads.
 */
#include "hid/HidMetaTypes.h"

#include "hid/DiscoveryDeviceInfo.h"
#include "hid/HidDeviceHandle.h"
#include "hid/HidDeviceInfo.h"
#include "hid/TargetDeviceFilter.h"

#include <mutex>

namespace HIDTypes {

void registerHidMetaTypes()
{
    // The flag makes repeated or concurrent calls register once; a second caller waits until the
    // first is done.
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<HIDTypes::HidDeviceInfo>("HIDTypes::HidDeviceInfo");
        qRegisterMetaType<QList<HIDTypes::HidDeviceInfo>>("QList<HIDTypes::HidDeviceInfo>");
        qRegisterMetaType<HIDTypes::TargetDeviceFilter>("HIDTypes::TargetDeviceFilter");
        qRegisterMetaType<HIDTypes::HidDeviceHandle>("HIDTypes::HidDeviceHandle");
        qRegisterMetaType<HeadsetProtocol::DiscoveryDeviceInfo>("HeadsetProtocol::DiscoveryDeviceInfo");
        qRegisterMetaType<QList<HeadsetProtocol::DiscoveryDeviceInfo>>(
            "QList<HeadsetProtocol::DiscoveryDeviceInfo>");
    });
}

} // namespace HIDTypes
