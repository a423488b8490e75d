/*
 * Keeps one placement for the whole process behind a mutex and makes the sysfs one on demand.
 * Callers share ownership, so a placement in use outlives its replacement.
 */
#include "platform/UsbPlacement.h"

#include "platform/SysfsUsbPlacement.h"

#include <mutex>

namespace Platform {

namespace {

std::mutex g_mutex;
std::shared_ptr<UsbPlacement> g_installed;

} // namespace

std::shared_ptr<UsbPlacement> usbPlacement()
{
    std::lock_guard lock(g_mutex);
    if (!g_installed)
        g_installed = std::make_shared<SysfsUsbPlacement>(QStringLiteral("/sys"));
    return g_installed;
}

void setUsbPlacement(std::shared_ptr<UsbPlacement> placement)
{
    std::lock_guard lock(g_mutex);
    g_installed = std::move(placement);
}

} // namespace Platform
