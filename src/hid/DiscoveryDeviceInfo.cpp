/*
 * Copies HID device records field by field into the protocol layer's type, singly or as a list in
 * the same order.
 */
#include "hid/DiscoveryDeviceInfo.h"

namespace HeadsetProtocol {

DiscoveryDeviceInfo DiscoveryDeviceInfo::fromHid(const HIDTypes::HidDeviceInfo &info)
{
    DiscoveryDeviceInfo d;
    d.path = info.path;
    d.vendorId = info.vendorId;
    d.productId = info.productId;
    d.productName = info.productName;
    d.serialNumber = info.serialNumber;
    d.interfaceNumber = info.interfaceNumber;
    d.usagePage = info.usagePage;
    const qint32 state = info.state;
    // The range is checked on the full 32-bit value, before narrowing: a cast alone would turn 257
    // into 1, a valid state.
    d.state = (state >= 1 && state <= 3) ? quint8(state) : quint8(0);
    d.connectedAt = info.connectedAt;
    return d;
}

QList<DiscoveryDeviceInfo> DiscoveryDeviceInfo::fromHid(const QList<HIDTypes::HidDeviceInfo> &list)
{
    QList<DiscoveryDeviceInfo> out;
    out.reserve(list.size());
    for (const auto &info : list)
        out.append(fromHid(info));
    return out;
}

} // namespace HeadsetProtocol
