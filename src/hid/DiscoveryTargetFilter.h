#pragma once

#include "hid/TargetDeviceFilter.h"

namespace HeadsetProtocol {

// The discovery interface's selection rule: the same eight fields as the
// HID layer's filter, passed on unchanged.
using DiscoveryTargetFilter = HIDTypes::TargetDeviceFilter;

} // namespace HeadsetProtocol
