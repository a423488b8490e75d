/*
 * Abstract device search: callers add filters, ask for a list and hear of changes by signal.
 */
#pragma once

#include "hid/DiscoveryDeviceInfo.h"
#include "hid/DiscoveryTargetFilter.h"

#include <QList>
#include <QObject>

namespace HeadsetProtocol {

// What the protocol layer needs to find devices.
class IDeviceDiscovery : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IDeviceDiscovery() override = default;

    virtual void addTargetDevice(const DiscoveryTargetFilter &filter) = 0;
    virtual QList<DiscoveryDeviceInfo> enumerateDevices() = 0;

signals:
    // The type is spelled with its namespace to match the name registered for queued calls.
    void deviceListUpdated(QList<HeadsetProtocol::DiscoveryDeviceInfo> devices);
};

} // namespace HeadsetProtocol
