/*
 * Reads std::chrono::steady_clock in nanoseconds and hands out one shared instance, built on the
 * first call to system().
 */
#include "platform/MonotonicClock.h"

namespace Platform {

std::chrono::nanoseconds SteadyClock::now() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

const MonotonicClock &MonotonicClock::system()
{
    static const SteadyClock clock;
    return clock;
}

} // namespace Platform
