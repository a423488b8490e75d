#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace Platform {

// Which physical device a HID interface or an audio endpoint belongs to. All
// functions of one device (its HID interfaces, its playback and recording
// endpoints) share one container id.
class DeviceContainerResolver
{
public:
    virtual ~DeviceContainerResolver() = default;

    // The device instance behind a published HID path; empty when unknown.
    virtual QString hidInterfaceInstanceId(const QString &hidPath) const = 0;
    // True when a non-null container was read for that instance.
    virtual bool deviceInstanceContainerId(const QString &instanceId, QUuid *container) const = 0;

    // False when the sound system cannot be asked about endpoints at all.
    virtual bool isAudioEnumeratorAvailable() const = 0;
    // False when the endpoint is unknown; otherwise *active tells whether it
    // is present and usable.
    virtual bool audioEndpointState(const QString &endpointId, bool *active) const = 0;
    virtual bool audioEndpointContainerId(const QString &endpointId, QUuid *container) const = 0;
};

using DeviceContainerResolverFactory = std::function<std::shared_ptr<DeviceContainerResolver>()>;

// The machine's resolver (sysfs and the shared sound server connection), or
// what a test installed.
std::shared_ptr<DeviceContainerResolver> systemDeviceContainerResolver();
void setDeviceContainerResolverFactory(DeviceContainerResolverFactory factory);

} // namespace Platform
