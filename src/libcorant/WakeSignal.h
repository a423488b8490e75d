#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Corant {

// Lets the run loop sleep until the I/O thread has news (a received frame, a
// finished write) or a task deadline comes, instead of polling.
class WakeSignal
{
public:
    using Clock = std::chrono::steady_clock;

    std::uint64_t sequence() const
    {
        std::lock_guard lock(m_mutex);
        return m_sequence;
    }

    void notify()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_sequence;
        }
        m_cv.notify_all();
    }

    // Returns at once when something happened since `seen` was read.
    void waitUntil(std::uint64_t seen, Clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_until(lock, deadline, [&] { return m_sequence != seen; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::uint64_t m_sequence = 0;
};

} // namespace Corant
