#pragma once

#include "platform/HidBackend.h"
#include "platform/MonotonicClock.h"

#include <functional>
#include <memory>

class QObject;
namespace Platform {
class HidHotplugSource;
}

// Time constants of the HID layer beyond HidConfig; tests shorten them.
struct HidTimings
{
    int notifierRegistrationIntervalMs = 200; // retry of a hot-plug watch that could not start
    int notifierDebounceMs = 200;             // a burst of device changes gives one scan
    int hotplugPollIntervalMs = 1000;         // polling fallback where udev is missing
    int problemReportIntervalMs = 1000;       // repeated non-fatal I/O errors, at most once per interval
    int emptyReadSleepMs = 8;                 // non-blocking reads: pause after an empty read
};

// What the HID layer runs on. Every member left empty takes the system's:
// hidapi, the udev monitor (or polling), the steady clock.
struct HidPlatform
{
    using HotplugSourceFactory = std::function<Platform::HidHotplugSource *(QObject *parent)>;

    std::shared_ptr<Platform::HidBackend> backend;
    HotplugSourceFactory hotplugSource;
    const Platform::MonotonicClock *clock = nullptr;
    HidTimings timings;

    // A copy with every empty member filled in.
    HidPlatform resolved() const;
};
