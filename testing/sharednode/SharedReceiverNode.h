#pragma once

#include "simhid/SimHidDevice.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Corant {
class SimHidBackend;
}
namespace SimHeadset {
class SimulatedHeadset;
}
namespace SimHid {
class SimHidBackend;
}

namespace SharedNode {

// The receiver as one node seen by both of KAVRO's HID layers: the headset
// link's simulated device (the simulated receiver's protocol side) is
// plugged at the node where the simulated firmware receiver sits on
// libcorant's side, and every open, read or write of the headset link that
// comes while libcorant holds a connection is counted: the update session
// is exclusive, so there must be none.
class SharedReceiverNode
{
public:
    SharedReceiverNode(SimHid::SimHidBackend &bus, SimHeadset::SimulatedHeadset &receiver,
                       std::shared_ptr<Corant::SimHidBackend> corant, const std::string &node = "/dev/hidraw-sim0",
                       int interfaceNumber = 3);

    std::shared_ptr<SimHid::SimHidDevice> device() const { return m_device; }

    int touchesDuringUpdate() const { return m_watch->touches; }
    std::string firstTouch() const;

    struct Watch
    {
        std::shared_ptr<Corant::SimHidBackend> corant;
        std::atomic<int> touches{0};
        std::mutex mutex;
        std::string first;
        void check(const char *what);
    };

private:
    std::shared_ptr<Watch> m_watch;
    std::shared_ptr<SimHid::SimHidDevice> m_device;
};

} // namespace SharedNode
