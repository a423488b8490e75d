#pragma once

#include <QMetaType>

namespace HeadsetProtocol {

// The discovery interface's selection rule; the same eight fields as
// HIDTypes::TargetDeviceFilter, passed on unchanged.
struct DiscoveryTargetFilter
{
    quint16 vendorId = 0;
    quint16 productId = 0;
    qint32 interfaceNumber = -1;
    quint16 usagePage = 0;
    bool matchVendorId = false;
    bool matchProductId = false;
    bool matchInterfaceNumber = false;
    bool matchUsagePage = false;
};

} // namespace HeadsetProtocol

Q_DECLARE_METATYPE(HeadsetProtocol::DiscoveryTargetFilter)
