#pragma once

#include "platform/AudioSystem.h"
#include "platform/DeviceContainerResolver.h"
#include "platform/SysfsUsbPlacement.h"

#include <memory>

namespace Platform {

// Containers on Linux: the USB device in sysfs that holds a hidraw node or an
// audio endpoint's sound card. The container id is a name-based UUID of that
// USB device's sysfs path. An endpoint is placed by the sysfs path its sound
// server reports, else by its vendor and product id.
class SysfsDeviceContainerResolver final : public DeviceContainerResolver
{
public:
    // `sysfsRoot` is "/sys" on a real machine; tests pass a fake tree.
    SysfsDeviceContainerResolver(QString sysfsRoot, std::shared_ptr<AudioSystem> audio);

    QString hidInterfaceInstanceId(const QString &hidPath) const override;
    bool deviceInstanceContainerId(const QString &instanceId, QUuid *container) const override;
    bool isAudioEnumeratorAvailable() const override;
    bool audioEndpointState(const QString &endpointId, bool *active) const override;
    bool audioEndpointContainerId(const QString &endpointId, QUuid *container) const override;

    // The container id of a USB device given by its path below the root.
    static QUuid containerIdForUsbDevice(const QString &devicePath);

private:
    QString usbDeviceWithIds(int vendorId, int productId) const;
    bool findEndpoint(const QString &endpointId, AudioEndpointInfo *info) const;

    SysfsUsbPlacement m_bus;
    std::shared_ptr<AudioSystem> m_audio;
};

} // namespace Platform
