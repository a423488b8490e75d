/*
 * Answers container lookups from two fixed values: every nonempty device instance and every listed
 * endpoint gets the same container id, which is how the two are matched.
 */
#include "SimulatedContainers.h"

SimulatedContainers::SimulatedContainers(QUuid container, QStringList endpoints)
    : m_container(container)
    , m_endpoints(std::move(endpoints))
{
}

QString SimulatedContainers::hidInterfaceInstanceId(const QString &hidPath) const
{
    // The path serves as its own instance id; other paths give an empty one, which
    // deviceInstanceContainerId() then refuses.
    return hidPath.contains(QLatin1String("hidraw-sim")) ? hidPath : QString();
}

bool SimulatedContainers::deviceInstanceContainerId(const QString &instanceId, QUuid *container) const
{
    if (instanceId.isEmpty())
        return false;
    *container = m_container;
    return true;
}

bool SimulatedContainers::audioEndpointState(const QString &endpointId, bool *active) const
{
    *active = true;
    return m_endpoints.contains(endpointId);
}

bool SimulatedContainers::audioEndpointContainerId(const QString &endpointId, QUuid *container) const
{
    if (!m_endpoints.contains(endpointId))
        return false;
    *container = m_container;
    return true;
}
