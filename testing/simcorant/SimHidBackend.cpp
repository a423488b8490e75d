/*
 * Keeps a list of simulated HID ports and serves it to the library as its backend. attach() and
 * detach() change the list and the recorded place on the bus, enumerate() reports the ports still
 * plugged in, and open() finds one by its node. Each opened connection is wrapped so that a shared
 * counter shows how many are alive. m_mutex guards the port list.
 */
#include "simcorant/SimHidBackend.h"

#include "platform/DevicePath.h"

#include <algorithm>

namespace Corant {

namespace {

// Counts itself among the library's open connections while it lives.
class CountedConnection final : public HidConnection
{
public:
    // Shares ownership of the counter, so a connection may outlive the backend and still count
    // itself out.
    CountedConnection(std::unique_ptr<HidConnection> inner, std::shared_ptr<std::atomic<int>> count)
        : m_inner(std::move(inner))
        , m_count(std::move(count))
    {
        ++*m_count;
    }
    ~CountedConnection() override { --*m_count; }

    int read(std::uint8_t *buffer, std::size_t capacity, int timeoutMs) override
    {
        return m_inner->read(buffer, capacity, timeoutMs);
    }
    int write(const std::uint8_t *report, std::size_t length, int timeoutMs) override
    {
        return m_inner->write(report, length, timeoutMs);
    }
    void wakeRead() override { m_inner->wakeRead(); }
    void cancel() override { m_inner->cancel(); }

private:
    std::unique_ptr<HidConnection> m_inner;
    std::shared_ptr<std::atomic<int>> m_count;
};

} // namespace

std::shared_ptr<SimHidPort> SimHidBackend::attach(HidInterfaceRecord record, const std::string &place)
{
    // Done before the record is moved into the port, while its path is still there to read. An
    // empty place records nothing.
    if (!place.empty())
        m_placement->setPlace(record.devicePath, place);
    auto port = std::make_shared<SimHidPort>(std::move(record));
    std::lock_guard lock(m_mutex);
    m_ports.push_back(port);
    return port;
}

void SimHidBackend::detach(const std::shared_ptr<SimHidPort> &port)
{
    if (!port)
        return;
    // Unplugged before it leaves the list, so an enumerate() in between already skips it.
    port->unplug();
    std::lock_guard lock(m_mutex);
    m_ports.erase(std::remove(m_ports.begin(), m_ports.end(), port), m_ports.end());
    // A peer that replaced this one on the same node keeps its place.
    const std::string node = Platform::hidOpenPath(port->record().devicePath);
    // The port is erased by now, so any match is another one: with two ports on a node, only the
    // second detach removes the place.
    if (std::none_of(m_ports.begin(), m_ports.end(),
                     [&](const auto &p) { return Platform::hidOpenPath(p->record().devicePath) == node; }))
        m_placement->removePlace(node);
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
    // Both sides are reduced to the node by the same function, so different spellings that lead to
    // one node still match.
    const std::string node = Platform::hidOpenPath(devicePath);
    std::lock_guard lock(m_mutex);
    for (const auto &p : m_ports)
        if (!p->unplugged() && Platform::hidOpenPath(p->record().devicePath) == node) {
            std::unique_ptr<HidConnection> connection = p->openHost();
            // The first plugged port on the node decides: if it refuses, no later one is tried and
            // nothing is counted.
            if (!connection)
                return nullptr;
            return std::make_unique<CountedConnection>(std::move(connection), m_openConnections);
        }
    return nullptr;
}

} // namespace Corant
