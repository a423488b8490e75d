/*
 * Keeps one process-wide HID backend behind a mutex, creating the default on first use or after
 * null was set; callers share ownership, so replacing it leaves theirs alive.
 */
#include "libcorant/HidBackend.h"

#include "libcorant/HidapiBackend.h"

#include <mutex>

namespace Corant {

namespace {
std::mutex g_mutex;
std::shared_ptr<HidBackend> g_backend;
} // namespace

std::shared_ptr<HidBackend> hidBackend()
{
    std::lock_guard lock(g_mutex);
    if (!g_backend)
        g_backend = std::make_shared<HidapiBackend>();
    return g_backend;
}

void setHidBackend(std::shared_ptr<HidBackend> backend)
{
    std::lock_guard lock(g_mutex);
    g_backend = std::move(backend);
}

} // namespace Corant
