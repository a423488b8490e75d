#pragma once

#include "platform/DeviceContainerResolver.h"

#include <QStringList>
#include <QUuid>

// The simulated device and the audio endpoints named here share one
// container, as a real USB headset and its sound card do. Whether such an
// endpoint is there is the audio system's word alone.
class SimulatedContainers final : public Platform::DeviceContainerResolver
{
public:
    SimulatedContainers(QUuid container, QStringList endpoints);

    QString hidInterfaceInstanceId(const QString &hidPath) const override;
    bool deviceInstanceContainerId(const QString &instanceId, QUuid *container) const override;
    bool isAudioEnumeratorAvailable() const override { return true; }
    bool audioEndpointState(const QString &endpointId, bool *active) const override;
    bool audioEndpointContainerId(const QString &endpointId, QUuid *container) const override;

private:
    QUuid m_container;
    QStringList m_endpoints;
};
