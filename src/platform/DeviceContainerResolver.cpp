/*
 * Hands out the installed factory's resolver or, without a factory, a new sysfs one on each call.
 */
#include "platform/DeviceContainerResolver.h"

#include "platform/SysfsDeviceContainerResolver.h"

#include <mutex>

namespace Platform {

namespace {

std::mutex g_mutex;
DeviceContainerResolverFactory g_factory;

} // namespace

std::shared_ptr<DeviceContainerResolver> systemDeviceContainerResolver()
{
    std::lock_guard lock(g_mutex);
    // The factory runs with the mutex held, so it must not call either function of this file.
    if (g_factory)
        return g_factory();
    return std::make_shared<SysfsDeviceContainerResolver>(QStringLiteral("/sys"), sharedAudioSystem());
}

void setDeviceContainerResolverFactory(DeviceContainerResolverFactory factory)
{
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}

} // namespace Platform
