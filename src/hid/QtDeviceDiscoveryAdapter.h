#pragma once

#include "hid/IDeviceDiscovery.h"

#include <QPointer>

class HidManager;

namespace HeadsetProtocol {

// IDeviceDiscovery over the HidManager (null allowed: empty results).
class QtDeviceDiscoveryAdapter : public IDeviceDiscovery
{
    Q_OBJECT
public:
    QtDeviceDiscoveryAdapter(HidManager *manager, QObject *parent = nullptr);

    void addTargetDevice(const DiscoveryTargetFilter &filter) override;
    QList<DiscoveryDeviceInfo> enumerateDevices() override;

private:
    QPointer<HidManager> m_manager;
};

} // namespace HeadsetProtocol
