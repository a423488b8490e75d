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

HidPlatform simHidPlatform(const std::shared_ptr<SimHidBackend> &backend, const Platform::MonotonicClock *clock,
                           HidTimings timings)
{
    HidPlatform p;
    p.backend = backend;
    p.clock = clock;
    p.timings = timings;
    std::weak_ptr<SimHidBackend> weak = backend;
    p.hotplugSource = [weak](QObject *parent) -> Platform::HidHotplugSource * {
        auto *source = new Platform::ManualHidHotplugSource(parent);
        if (auto b = weak.lock())
            b->attachHotplugSource(source);
        return source;
    };
    return p;
}

SimDeviceSpec directHeadsetSpec(const std::string &node, int interfaceNumber)
{
    return {node, 0x3654, 0x4A55, interfaceNumber, 0xFF02, L"KAVRO Headset", L"HS0001"};
}

SimDeviceSpec receiverSpec(const std::string &node, int interfaceNumber)
{
    return {node, 0x0124, 0xEF01, interfaceNumber, 0xFF00, L"KAVRO Receiver", L"RX0001"};
}

} // namespace SimHid
