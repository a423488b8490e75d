#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace HeadsetProtocol {

// Outcome of opening a device through the transport.
struct TransportConnectResult
{
    bool success = false;
    QString message; // empty on success
};

// What the protocol layer needs of a HID link.
class IHidTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IHidTransport() override = default;

    virtual TransportConnectResult connectDevice(const QString &deviceId) = 0;
    virtual void disconnectDevice(const QString &deviceId) = 0;
    virtual void disconnectAll() = 0;
    virtual void sendData(const QString &dataId, const QByteArray &data) = 0;
    virtual QString currentDeviceId() const = 0;

signals:
    void dataReceived(QString deviceId, QByteArray data);
    void dataSent(QString dataId, bool success, int bytes);
    void commError(QString deviceId, QString error, bool isFatal);
    void deviceConnectionChanged(QString deviceId, bool connected);
};

} // namespace HeadsetProtocol
