#pragma once

#include "DeviceBehaviour.h"
#include "SimHidDevice.h"

#include <memory>
#include <string>

namespace SimHeadset {
class SimulatedHeadset;
}

namespace SimHid {

class SimHidBackend;

// Puts the simulated headset (or receiver) inside a simulated HID device:
// what the host writes goes to the headset, what the headset sends becomes
// input reports of the device. The headset must outlive the device.
class SimHeadsetBehaviour final : public DeviceBehaviour
{
public:
    explicit SimHeadsetBehaviour(SimHeadset::SimulatedHeadset *headset);

    void onHostWrite(SimHidDevice &device, const QByteArray &report) override;

    // Plugs the headset into the bus as the interface its role presents
    // (direct headset 0x3654:0x4A55 page 0xFF02, receiver 0x0124:0xEF01
    // page 0xFF00).
    static std::shared_ptr<SimHidDevice> plug(SimHidBackend &bus, SimHeadset::SimulatedHeadset &headset,
                                              const std::string &node = "/dev/hidraw-sim0",
                                              int interfaceNumber = 3);

private:
    SimHeadset::SimulatedHeadset *m_headset;
};

} // namespace SimHid
