/*
 * Holds the process-wide timings record behind a mutex and hands it out or replaces it as a whole.
 */
#include "libcorant/Timings.h"

#include <mutex>

namespace Corant {

namespace {
std::mutex g_mutex;
Timings g_timings;
} // namespace

Timings defaultTimings()
{
    std::lock_guard lock(g_mutex);
    return g_timings;
}

void setDefaultTimings(const Timings &timings)
{
    std::lock_guard lock(g_mutex);
    g_timings = timings;
}

} // namespace Corant
