#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace HIDTypes {

enum HidConnectionState : qint32 {
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
    OpenFailed = 3, // the last open failed; the device may be opened again
};

// One HID interface; `path` is the device id everywhere in the program.
struct HidDeviceInfo
{
    QString path;
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString productName;
    QString serialNumber;
    qint32 interfaceNumber = -1;
    quint16 usagePage = 0;
    HidConnectionState state = Disconnected;
    QDateTime connectedAt; // last successful open

    friend bool operator==(const HidDeviceInfo &, const HidDeviceInfo &) = default;
};

} // namespace HIDTypes

Q_DECLARE_METATYPE(HIDTypes::HidDeviceInfo)
