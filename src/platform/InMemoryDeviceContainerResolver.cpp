/*
 * Answers container and endpoint questions from two hash tables and a flag that the setters fill.
 * A path goes through hidInterfaceInstanceId() first, and the id that returns is the key for
 * deviceInstanceContainerId(). Lookups that return false leave the output argument untouched.
 */
#include "platform/InMemoryDeviceContainerResolver.h"

namespace Platform {

void InMemoryDeviceContainerResolver::setHidContainer(const QString &hidPath, const QUuid &container)
{
    m_hid.insert(hidPath, container);
}

void InMemoryDeviceContainerResolver::setEndpoint(const QString &endpointId, const QUuid &container, bool active)
{
    // Replaces an earlier entry with the same id, its active flag included.
    m_endpoints.insert(endpointId, {container, active});
}

void InMemoryDeviceContainerResolver::removeEndpoint(const QString &endpointId)
{
    m_endpoints.remove(endpointId);
}

void InMemoryDeviceContainerResolver::setAudioEnumeratorAvailable(bool available)
{
    m_audioAvailable = available;
}

QString InMemoryDeviceContainerResolver::hidInterfaceInstanceId(const QString &hidPath) const
{
    return m_hid.contains(hidPath) ? hidPath : QString();
}

bool InMemoryDeviceContainerResolver::deviceInstanceContainerId(const QString &instanceId, QUuid *container) const
{
    // An unknown id and an id stored with a null container both give a null QUuid here, so both
    // count as having no container.
    const QUuid c = m_hid.value(instanceId);
    if (c.isNull())
        return false;
    *container = c;
    return true;
}

bool InMemoryDeviceContainerResolver::isAudioEnumeratorAvailable() const
{
    return m_audioAvailable;
}

bool InMemoryDeviceContainerResolver::audioEndpointState(const QString &endpointId, bool *active) const
{
    const auto it = m_endpoints.constFind(endpointId);
    if (it == m_endpoints.cend())
        return false;
    *active = it->active;
    return true;
}

bool InMemoryDeviceContainerResolver::audioEndpointContainerId(const QString &endpointId, QUuid *container) const
{
    const auto it = m_endpoints.constFind(endpointId);
    // The active flag is not looked at: an inactive endpoint still reports its container.
    if (it == m_endpoints.cend() || it->container.isNull())
        return false;
    *container = it->container;
    return true;
}

} // namespace Platform
