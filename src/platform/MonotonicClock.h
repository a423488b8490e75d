#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Platform {

// Time-outs, expiry and throttles read this clock, never the wall clock, so
// a change of the system time can neither stall nor flood a request table,
// and tests can step time by hand.
class MonotonicClock
{
public:
    virtual ~MonotonicClock() = default;
    virtual std::chrono::nanoseconds now() const = 0;

    std::int64_t nowMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now()).count();
    }

    // The process-wide steady clock; the default wherever none is injected.
    static const MonotonicClock &system();
};

class SteadyClock final : public MonotonicClock
{
public:
    std::chrono::nanoseconds now() const override;
};

// A clock that moves only when told to; safe to read from any thread.
class ManualClock final : public MonotonicClock
{
public:
    explicit ManualClock(std::chrono::nanoseconds start = std::chrono::seconds(1000))
        : m_now(start.count())
    {
    }
    std::chrono::nanoseconds now() const override
    {
        return std::chrono::nanoseconds(m_now.load(std::memory_order_acquire));
    }
    void advance(std::chrono::nanoseconds by) { m_now.fetch_add(by.count(), std::memory_order_acq_rel); }
    void advanceMs(std::int64_t ms) { advance(std::chrono::milliseconds(ms)); }

private:
    std::atomic<std::int64_t> m_now;
};

} // namespace Platform
