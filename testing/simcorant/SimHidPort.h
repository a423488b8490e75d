#pragma once

#include "libcorant/HidBackend.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace Corant {

// A simulated HID interface: a pair of report pipes between the host side
// (the HidConnection that the library opens) and a device peer. Transport
// faults live here: stalled host writes, unplug, pacing.
class SimHidPort : public std::enable_shared_from_this<SimHidPort>
{
public:
    explicit SimHidPort(HidInterfaceRecord record);

    const HidInterfaceRecord &record() const { return m_record; }

    // Device side.
    bool deviceRead(Report &out, std::chrono::milliseconds timeout);
    bool deviceWrite(const Report &report); // false once unplugged
    void wakeDevice();                      // ends a blocked deviceRead

    // Knobs.
    void setWriteStalled(bool stalled);      // host writes block until their time-out
    void setPacing(std::chrono::microseconds perReport); // each way; 0 = off
    void unplug();                           // every host call fails from now on
    bool unplugged() const { return m_unplugged; }
    int openCount() const { return m_opens; }

    // Every report with the time it was handed over, for latency figures.
    struct TraceEntry
    {
        bool fromHost = false;
        std::chrono::steady_clock::time_point at{};
        Report report{};
    };
    void setTrace(bool on);
    std::vector<TraceEntry> takeTrace();

    // Host side (SimHidBackend::open).
    std::unique_ptr<HidConnection> openHost();

private:
    friend class SimHostConnection;
    using Clock = std::chrono::steady_clock;

    void pace(Clock::time_point &next);

    HidInterfaceRecord m_record;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Report> m_toDevice;
    std::deque<Report> m_toHost;
    bool m_tracing = false;
    std::vector<TraceEntry> m_trace;
    bool m_stalled = false;
    bool m_deviceWoken = false;
    std::atomic<bool> m_unplugged{false};
    std::atomic<int> m_opens{0};
    std::chrono::microseconds m_pacing{0};
    Clock::time_point m_nextHostWrite{};
    Clock::time_point m_nextDeviceWrite{};
};

} // namespace Corant
