#pragma once

// Everything the main window needs to run without hardware: the simulated
// HID bus with the simulated receiver (and its linked headset) or a headset
// plugged in directly, the stand-in of the maker's service on 127.0.0.1, and
// an audio endpoint that belongs to the simulated device, so the window
// walks from the boot screen to the device pages as with a real headset.
//
//     SimulatedKavro sim;                // stand-in started, nothing plugged
//     sim.useFastTimings();              // tests: short service timers
//     HeadphonesDevice window(sim.setup());
//     sim.plugReceiver();                // the receiver with its headset
//     sim.headset().setLinked(false);    // the headset switched off
//     sim.unplug();
//
// Create it before the window and destroy it after: the window's service
// reads the bus until it is destroyed.

#include "app/window/HeadphonesDeviceSetup.h"
#include "simheadset/SimulatedHeadset.h"
#include "simhid/SimHidBackend.h"
#include "standin/StandinService.h"

#include <QString>

#include <memory>

namespace Platform {
class InMemoryDataProtection;
}

class SimulatedKavro
{
public:
    using Role = SimHeadset::SimulatedHeadset::Role;
    static inline const QString kOutputEndpoint = QStringLiteral("kavro-simulated-headset.output");
    static inline const QString kInputEndpoint = QStringLiteral("kavro-simulated-headset.input");

    // Starts the stand-in on `port` (0: any free port) and points the
    // program's service settings at it through the environment.
    explicit SimulatedKavro(quint16 port = 0);
    ~SimulatedKavro();

    // Short service timers, as the protocol tests use.
    void useFastTimings();
    HeadphonesDeviceSetup setup() const;

    // A fresh simulated device of that role, not plugged: set it up, then plug.
    SimHeadset::SimulatedHeadset &setRole(Role role);
    void plugReceiver();
    void plugHeadset();
    void unplug();
    bool isPlugged() const { return bool(m_device); }

    SimHeadset::SimulatedHeadset &headset() { return *m_headset; }
    SimHid::SimHidBackend &bus() { return *m_bus; }
    Standin::StandinService &service() { return m_service; }
    std::shared_ptr<SimHid::SimHidDevice> device() const { return m_device; }

private:
    void plug(SimHeadset::SimulatedHeadset::Role role, const std::string &node);

    Standin::StandinService m_service;
    std::shared_ptr<SimHid::SimHidBackend> m_bus;
    std::unique_ptr<SimHeadset::SimulatedHeadset> m_headset;
    std::shared_ptr<SimHid::SimHidDevice> m_device;
    std::unique_ptr<Platform::InMemoryDataProtection> m_protection;
    HeadphonesDeviceSetup m_setup;
};
