#pragma once

#include "SimReceiver.h"

#include "libcorant/HidBackend.h"
#include "libcorant/Timings.h"
#include "platform/UsbPlacement.h"

#include <memory>

namespace CorantTest {

// Short time-outs, so that every time-out path runs in milliseconds.
inline Corant::Timings fastTimings()
{
    Corant::Timings t;
    t.writeTimeoutMs = 200;
    t.replyTimeoutMs = 300;
    t.linkReplyTimeoutMs = 150;
    t.reportWriteTimeoutMs = 150;
    t.ioIdleWaitMs = 1000;
    t.switchModeDelayMs = 5;
    t.reconnectPollIntervalMs = 5;
    t.reconnectPollRounds = 20;
    t.leavePollCount = 8;
    return t;
}

// Installs the simulated HID layer and the short timings for one test and
// puts the defaults back afterwards.
struct SimEnvironment
{
    std::shared_ptr<Corant::SimHidBackend> backend = std::make_shared<Corant::SimHidBackend>();

    SimEnvironment()
    {
        Corant::setHidBackend(backend);
        Platform::setUsbPlacement(backend->placement());
        Corant::setDefaultTimings(fastTimings());
    }
    ~SimEnvironment()
    {
        Corant::setHidBackend(nullptr);
        Platform::setUsbPlacement(nullptr);
        Corant::setDefaultTimings(Corant::Timings{});
    }
};

} // namespace CorantTest
