#pragma once

#include "simcorant/SimHidPort.h"

#include "platform/InMemoryUsbPlacement.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Corant {

// The simulated HID layer: lists the ports that device peers attached and
// opens them by path. Install it with setHidBackend(). A port attached with
// a place sits there on the simulated bus (placement()) while it is attached.
class SimHidBackend final : public HidBackend
{
public:
    std::shared_ptr<SimHidPort> attach(HidInterfaceRecord record, const std::string &place = {});
    void detach(const std::shared_ptr<SimHidPort> &port); // unplugs it too

    std::vector<HidInterfaceRecord> enumerate() override;
    std::unique_ptr<HidConnection> open(const std::string &devicePath) override;

    // Connections the library holds open right now, on any port.
    int openConnections() const { return *m_openConnections; }

    std::shared_ptr<Platform::InMemoryUsbPlacement> placement() const { return m_placement; }

private:
    std::shared_ptr<Platform::InMemoryUsbPlacement> m_placement = std::make_shared<Platform::InMemoryUsbPlacement>();
    std::shared_ptr<std::atomic<int>> m_openConnections = std::make_shared<std::atomic<int>>(0);
    std::mutex m_mutex;
    std::vector<std::shared_ptr<SimHidPort>> m_ports;
};

} // namespace Corant
