/*
 * Passes fixed-size reports between a host connection and a device peer through two queues, both
 * guarded by the port's single mutex. A host write lands in m_toDevice, where deviceRead() picks
 * it up; deviceWrite() fills m_toHost, which the connection's read() drains. Waiters of both sides
 * share one condition variable, so changes are announced with notify_all and a woken waiter checks
 * its own condition again. Pacing holds a report back before it is queued, with the mutex
 * released.
 */
#include "simcorant/SimHidPort.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

namespace Corant {

class SimHostConnection final : public HidConnection
{
public:
    explicit SimHostConnection(std::shared_ptr<SimHidPort> port) : m_port(std::move(port)) {}

    // Checks cancel, unplug, wake-up and data in that order, so a wake-up comes back before a
    // queued report, which stays for the next call. The queue is looked at before any wait, so a
    // timeout of 0 still returns a waiting report.
    int read(std::uint8_t *buffer, std::size_t capacity, int timeoutMs) override
    {
        SimHidPort &p = *m_port;
        std::unique_lock lock(p.m_mutex);
        // Fixed once, so that notifications meant for other waiters do not extend the timeout.
        const auto deadline = SimHidPort::Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (m_cancelled)
                return Cancelled;
            if (p.m_unplugged)
                return Error;
            if (m_woken) {
                // One wake-up ends one read, even if it came before the read began. m_cancelled is
                // not cleared, so a cancelled connection stays cancelled.
                m_woken = false;
                return Woken;
            }
            if (!p.m_toHost.empty()) {
                const Report r = p.m_toHost.front();
                p.m_toHost.pop_front();
                const std::size_t n = std::min(capacity, r.size());
                std::memcpy(buffer, r.data(), n);
                return static_cast<int>(n);
            }
            // The state is tested again on a time-out because a change may arrive just as the
            // deadline passes; the loop then goes round and returns it.
            if (p.m_cv.wait_until(lock, deadline) == std::cv_status::timeout && p.m_toHost.empty() && !m_woken
                && !m_cancelled && !p.m_unplugged)
                return Timeout;
        }
    }

    int write(const std::uint8_t *report, std::size_t length, int timeoutMs) override
    {
        SimHidPort &p = *m_port;
        // Must come before the lock, as pace() takes the same non-recursive mutex. The deadline is
        // set afterwards, so time spent pacing does not count towards the timeout.
        p.pace(p.m_nextHostWrite);
        std::unique_lock lock(p.m_mutex);
        const auto deadline = SimHidPort::Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (p.m_stalled && !m_cancelled && !p.m_unplugged) {
            if (p.m_cv.wait_until(lock, deadline) == std::cv_status::timeout && p.m_stalled && !m_cancelled)
                return Timeout;
        }
        if (m_cancelled)
            return Cancelled;
        if (p.m_unplugged)
            return Error;
        // Starts zeroed, so a shorter write is padded with zeros.
        Report r{};
        std::memcpy(r.data(), report, std::min(length, r.size()));
        p.m_toDevice.push_back(r);
        if (p.m_tracing)
            p.m_trace.push_back({true, SimHidPort::Clock::now(), r});
        p.m_cv.notify_all();
        return static_cast<int>(length);
    }

    void wakeRead() override
    {
        std::lock_guard lock(m_port->m_mutex);
        m_woken = true;
        m_port->m_cv.notify_all();
    }

    void cancel() override
    {
        std::lock_guard lock(m_port->m_mutex);
        m_cancelled = true;
        m_port->m_cv.notify_all();
    }

private:
    std::shared_ptr<SimHidPort> m_port;
    bool m_woken = false;     // guarded by the port's mutex
    bool m_cancelled = false; // likewise
};

SimHidPort::SimHidPort(HidInterfaceRecord record) : m_record(std::move(record)) {}

void SimHidPort::pace(Clock::time_point &next)
{
    Clock::time_point done;
    {
        std::lock_guard lock(m_mutex);
        if (m_pacing.count() == 0)
            return;
        // A report occupies the link for one interval and is seen after it.
        // Within a burst the reports stay on their grid, so that a late
        // wake-up of this thread does not slow the whole burst down.
        const auto now = Clock::now();
        // With an interval of 1000 us and next at 5000, a call at 5600 starts at 5000 and is done
        // at 6000. A call at 6200 is past 6000, so the link was idle and it starts afresh: done at
        // 7200.
        const auto start = now > next + m_pacing ? now : next;
        done = start + m_pacing;
        next = done;
    }
    // Sleep most of the way, then spin: plain sleeps overshoot by tens to
    // hundreds of microseconds, which would slow the simulated link, not the host.
    std::this_thread::sleep_until(done - std::chrono::microseconds(400));
    while (Clock::now() < done) {
    }
}

// Returns false on a time-out or a wake-up with nothing queued. If a wake-up and a report are both
// pending, the report is returned and the wake-up is used up. Unplugging does not end the wait.
bool SimHidPort::deviceRead(Report &out, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    const auto deadline = Clock::now() + timeout;
    while (m_toDevice.empty() && !m_deviceWoken) {
        if (m_cv.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    m_deviceWoken = false;
    if (m_toDevice.empty())
        return false;
    out = m_toDevice.front();
    m_toDevice.pop_front();
    return true;
}

bool SimHidPort::deviceWrite(const Report &report)
{
    if (m_unplugged)
        return false;
    pace(m_nextDeviceWrite);
    std::lock_guard lock(m_mutex);
    m_toHost.push_back(report);
    if (m_tracing)
        m_trace.push_back({false, Clock::now(), report});
    m_cv.notify_all();
    return true;
}

void SimHidPort::wakeDevice()
{
    std::lock_guard lock(m_mutex);
    m_deviceWoken = true;
    m_cv.notify_all();
}

void SimHidPort::setWriteStalled(bool stalled)
{
    std::lock_guard lock(m_mutex);
    m_stalled = stalled;
    m_cv.notify_all();
}

void SimHidPort::setTrace(bool on)
{
    std::lock_guard lock(m_mutex);
    m_tracing = on;
    m_trace.clear();
}

// Also stops the trace. Calling setTrace(false) first would lose the entries, since it clears
// them.
std::vector<SimHidPort::TraceEntry> SimHidPort::takeTrace()
{
    std::lock_guard lock(m_mutex);
    m_tracing = false;
    return std::exchange(m_trace, {});
}

void SimHidPort::setPacing(std::chrono::microseconds perReport)
{
    std::lock_guard lock(m_mutex);
    m_pacing = perReport;
}

void SimHidPort::unplug()
{
    std::lock_guard lock(m_mutex);
    // Set under the mutex so that a waiter cannot miss it between its check and its wait; atomic
    // because openHost() and others read it without the lock.
    m_unplugged = true;
    m_toHost.clear();
    m_cv.notify_all();
}

std::unique_ptr<HidConnection> SimHidPort::openHost()
{
    if (m_unplugged)
        return nullptr;
    ++m_opens;
    // shared_from_this() needs the port to be owned by a shared_ptr. The connection then keeps the
    // port alive after a detach.
    return std::make_unique<SimHostConnection>(shared_from_this());
}

} // namespace Corant
