#include "simcorant/SimHidBackend.h"

#include "platform/DevicePath.h"

#include <algorithm>

namespace Corant {

std::shared_ptr<SimHidPort> SimHidBackend::attach(HidInterfaceRecord record)
{
    auto port = std::make_shared<SimHidPort>(std::move(record));
    std::lock_guard lock(m_mutex);
    m_ports.push_back(port);
    return port;
}

void SimHidBackend::detach(const std::shared_ptr<SimHidPort> &port)
{
    if (!port)
        return;
    port->unplug();
    std::lock_guard lock(m_mutex);
    m_ports.erase(std::remove(m_ports.begin(), m_ports.end(), port), m_ports.end());
}

std::vector<HidInterfaceRecord> SimHidBackend::enumerate()
{
    std::lock_guard lock(m_mutex);
    std::vector<HidInterfaceRecord> out;
    for (const auto &p : m_ports)
        if (!p->unplugged())
            out.push_back(p->record());
    return out;
}

std::unique_ptr<HidConnection> SimHidBackend::open(const std::string &devicePath)
{
    const std::string node = Platform::hidOpenPath(devicePath);
    std::lock_guard lock(m_mutex);
    for (const auto &p : m_ports)
        if (!p->unplugged() && Platform::hidOpenPath(p->record().devicePath) == node)
            return p->openHost();
    return nullptr;
}

} // namespace Corant
