/*
 * Puts HidManager behind IDeviceDiscovery: filters go down to the manager, and device lists are
 * converted by DiscoveryDeviceInfo::fromHid on the way back.
 */
#include "hid/QtDeviceDiscoveryAdapter.h"

#include "hid/HidManager.h"

namespace HeadsetProtocol {

QtDeviceDiscoveryAdapter::QtDeviceDiscoveryAdapter(HidManager *manager, QObject *parent)
    : IDeviceDiscovery(parent), m_manager(manager)
{
    if (!manager)
        return;
    // With this as the context object, Qt drops the connection when the adapter is destroyed, so
    // the lambda cannot run on a dead adapter.
    connect(manager, &HidManager::deviceListUpdated, this, [this](const QList<HIDTypes::HidDeviceInfo> &devices) {
        emit deviceListUpdated(DiscoveryDeviceInfo::fromHid(devices));
    });
}

void QtDeviceDiscoveryAdapter::addTargetDevice(const DiscoveryTargetFilter &filter)
{
    if (m_manager)
        m_manager->addTargetDevice(filter);
}

QList<DiscoveryDeviceInfo> QtDeviceDiscoveryAdapter::enumerateDevices()
{
    return m_manager ? DiscoveryDeviceInfo::fromHid(m_manager->enumerateDevices()) : QList<DiscoveryDeviceInfo>();
}

} // namespace HeadsetProtocol
