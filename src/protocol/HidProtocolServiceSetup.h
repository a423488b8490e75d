#pragma once

#include "hid/HidConfig.h"
#include "hid/HidPlatform.h"
#include "protocol/HidProtocolServiceTimings.h"
#include "protocol/ProtocolTimings.h"

#include "platform/MonotonicClock.h"

// What a HidProtocolService runs on. Left at its defaults it is the real
// system: hidapi, the system hot-plug source, the steady clock and the
// documented timings. Tests put the simulated HID bus and short timings here.
struct HidProtocolServiceSetup
{
    HidPlatform hid;                          // HID backend, hot-plug source, HID timings
    HidConfig hidConfig;                      // the HID layer's documented defaults
    HeadsetProtocol::ProtocolTimings protocol; // protocol handler time-outs
    HidProtocolServiceTimings timings;
    // Windows of the service and the protocol handler's time-outs; null takes
    // the HID platform's clock, else the system's. Must outlive the service.
    const Platform::MonotonicClock *clock = nullptr;
};
