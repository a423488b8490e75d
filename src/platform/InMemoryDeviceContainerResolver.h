/*
 * A hand-filled table of HID paths and audio endpoints, from which the resolver's queries are
 * answered.
 */
#pragma once

#include "platform/DeviceContainerResolver.h"

#include <QHash>

namespace Platform {

// Containers set by hand, for window tests.
class InMemoryDeviceContainerResolver final : public DeviceContainerResolver
{
public:
    // The HID path's instance id is the path itself.
    void setHidContainer(const QString &hidPath, const QUuid &container);
    void setEndpoint(const QString &endpointId, const QUuid &container, bool active = true);
    void removeEndpoint(const QString &endpointId);
    // Changes just what isAudioEnumeratorAvailable() reports; the endpoint queries go on answering
    // from their table.
    void setAudioEnumeratorAvailable(bool available);

    QString hidInterfaceInstanceId(const QString &hidPath) const override;
    bool deviceInstanceContainerId(const QString &instanceId, QUuid *container) const override;
    bool isAudioEnumeratorAvailable() const override;
    // False means the endpoint is unknown; an inactive one gives true with *active set to false.
    bool audioEndpointState(const QString &endpointId, bool *active) const override;
    bool audioEndpointContainerId(const QString &endpointId, QUuid *container) const override;

private:
    struct Endpoint
    {
        // May be null: the endpoint then has a state but no container.
        QUuid container;
        bool active = true;
    };
    QHash<QString, QUuid> m_hid;
    QHash<QString, Endpoint> m_endpoints;
    bool m_audioAvailable = true;
};

} // namespace Platform
