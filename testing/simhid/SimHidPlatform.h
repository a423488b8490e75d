#pragma once

#include "SimHidBackend.h"

#include "hid/HidConfig.h"
#include "hid/HidPlatform.h"
#include "hid/TargetDeviceFilter.h"

#include <memory>

namespace SimHid {

// Short timings for tests: hot-plug debounce and watch retries in tens of ms.
HidTimings fastHidTimings();

// HidConfig with short pauses and stop waits for tests.
HidConfig fastHidConfig();

// A HidPlatform over the simulated bus: its hot-plug source is a manual one
// that the bus fires on every plug and unplug.
HidPlatform simHidPlatform(const std::shared_ptr<SimHidBackend> &backend,
                           const Platform::MonotonicClock *clock = nullptr,
                           HidTimings timings = fastHidTimings());

// The simulated headset and receiver as enumeration shows them.
SimDeviceSpec directHeadsetSpec(const std::string &node = "/dev/hidraw-sim0", int interfaceNumber = 3);
SimDeviceSpec receiverSpec(const std::string &node = "/dev/hidraw-sim1", int interfaceNumber = 3);

// The two target filters the protocol service registers (vendor, product
// and usage page must match, any interface).
HIDTypes::TargetDeviceFilter headsetFilter();
HIDTypes::TargetDeviceFilter receiverFilter();

} // namespace SimHid
