/*
 * Assembles what is needed to run the HID code on a simulated bus: short timings, a platform wired
 * to the backend, and device specs with matching filters. The ids in a spec and its filter must
 * stay equal, or the filter no longer describes the device.
 */
#include "SimHidPlatform.h"

#include "platform/ManualHidHotplugSource.h"

namespace SimHid {

HidTimings fastHidTimings()
{
    HidTimings t;
    t.notifierRegistrationIntervalMs = 20;
    t.notifierDebounceMs = 20;
    t.hotplugPollIntervalMs = 50;
    return t;
}

HidConfig fastHidConfig()
{
    HidConfig c;
    c.initRetryIntervalMs = 1;
    c.idleSleepMs = 5;
    c.hotplugStopTimeoutMs = 1000;
    c.ioStopTimeoutMs = 1000;
    return c;
}

HidPlatform simHidPlatform(const std::shared_ptr<SimHidBackend> &backend, const Platform::MonotonicClock *clock,
                           HidTimings timings)
{
    HidPlatform p;
    p.backend = backend;
    // Stored as a plain pointer, so the clock must outlive every user of the platform.
    p.clock = clock;
    p.timings = timings;
    // The factory does not keep the backend alive. If the backend is gone, the source is still
    // created but attached to nothing.
    std::weak_ptr<SimHidBackend> weak = backend;
    p.hotplugSource = [weak](QObject *parent) -> Platform::HidHotplugSource * {
        auto *source = new Platform::ManualHidHotplugSource(parent);
        if (auto b = weak.lock())
            b->attachHotplugSource(source);
        return source;
    };
    return p;
}

// Uses the same ids, product text and serial as SimHeadsetBehaviour::plug gives a direct headset.
SimDeviceSpec directHeadsetSpec(const std::string &node, int interfaceNumber)
{
    return {node, 0x3654, 0x4A55, interfaceNumber, 0xFF02, L"KAVRO Headset", L"HS0001"};
}

SimDeviceSpec receiverSpec(const std::string &node, int interfaceNumber)
{
    return {node, 0x0124, 0xEF01, interfaceNumber, 0xFF00, L"KAVRO Receiver", L"RX0001"};
}

namespace {

HIDTypes::TargetDeviceFilter filterFor(quint16 vendorId, quint16 productId, quint16 usagePage)
{
    HIDTypes::TargetDeviceFilter f;
    f.vendorId = vendorId;
    f.productId = productId;
    f.usagePage = usagePage;
    f.matchVendorId = f.matchProductId = f.matchUsagePage = true;
    return f;
}

} // namespace

HIDTypes::TargetDeviceFilter headsetFilter()
{
    return filterFor(0x3654, 0x4A55, 0xFF02);
}

HIDTypes::TargetDeviceFilter receiverFilter()
{
    return filterFor(0x0124, 0xEF01, 0xFF00);
}

} // namespace SimHid
