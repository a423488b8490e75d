#pragma once

#include "pages/AudioEndpointCandidate.h"
#include "protocol/HidProtocolServiceSetup.h"

#include <functional>

class QWindow;

namespace Platform {
class DataProtection;
class MonotonicClock;
class ShutdownInhibitor;
} // namespace Platform

// What the main window runs on. Left at its defaults it is the real system;
// the simulated-headset program and the whole-window tests put the
// simulated HID bus, a private protector and their own audio endpoints here.
struct HeadphonesDeviceSetup
{
    HidProtocolServiceSetup hid;
    // Null: the current user's protector.
    Platform::DataProtection *protection = nullptr;
    // The audio endpoints to match against the headset; null: the system's
    // playback devices followed by its recording devices.
    std::function<AudioEndpointCandidates()> audioEndpoints;
    // Throttles of the window; null: the system's steady clock.
    const Platform::MonotonicClock *clock = nullptr;
    // Held while a firmware update runs; null: the login manager on the
    // system bus, where there is one.
    Platform::ShutdownInhibitor *shutdownInhibitor = nullptr;
    // Hands a title-bar drag to the window manager, true when it took it;
    // null: the window system's own.
    std::function<bool(QWindow *)> startSystemMove;
};
