/*
 * Fills the gaps in a HidPlatform with the system's backend, clock and hot-plug source and keeps
 * what the caller set.
 */
#include "hid/HidPlatform.h"

#include "platform/SystemHidHotplugSource.h"

HidPlatform HidPlatform::resolved() const
{
    HidPlatform p = *this;
    if (!p.backend)
        p.backend = Platform::HidBackend::system();
    if (!p.clock)
        p.clock = &Platform::MonotonicClock::system();
    if (!p.hotplugSource) {
        // Captured by value, because the factory outlives the local p.
        const int pollMs = p.timings.hotplugPollIntervalMs;
        p.hotplugSource = [pollMs](QObject *parent) -> Platform::HidHotplugSource * {
            return new Platform::SystemHidHotplugSource(parent, pollMs);
        };
    }
    return p;
}
