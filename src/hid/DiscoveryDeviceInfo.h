#pragma once

#include "hid/HidDeviceInfo.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace HeadsetProtocol {

// HIDTypes::HidDeviceInfo as the protocol layer sees it; the state narrowed
// to one byte.
struct DiscoveryDeviceInfo
{
    QString path;
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString productName;
    QString serialNumber;
    qint32 interfaceNumber = -1;
    quint16 usagePage = 0;
    quint8 state = 0;
    QDateTime connectedAt;

    friend bool operator==(const DiscoveryDeviceInfo &, const DiscoveryDeviceInfo &) = default;

    // States 1 to 3 are kept, every other value becomes 0.
    static DiscoveryDeviceInfo fromHid(const HIDTypes::HidDeviceInfo &info);
    static QList<DiscoveryDeviceInfo> fromHid(const QList<HIDTypes::HidDeviceInfo> &list);
};

} // namespace HeadsetProtocol

Q_DECLARE_METATYPE(HeadsetProtocol::DiscoveryDeviceInfo)
