#pragma once

#include "hid/ConnectResult.h"
#include "hid/HidConfig.h"
#include "hid/HidDeviceInfo.h"
#include "hid/HidPlatform.h"
#include "hid/TargetDeviceFilter.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class HidManagerImplInterface;

// The one entry to the HID layer: enumeration, hot-plug, opening, the
// read/write thread, and the exclusive-access suspend and resume with which
// a firmware update borrows the device. GUI thread.
class HidManager : public QObject
{
    Q_OBJECT
public:
    // `platform` chooses the HID backend, the hot-plug source and the clock;
    // left empty it is the system's.
    explicit HidManager(QObject *parent = nullptr, HidConfig config = {}, HidPlatform platform = {});
    ~HidManager() override;

    void addTargetDevice(const HIDTypes::TargetDeviceFilter &filter);
    QList<HIDTypes::HidDeviceInfo> enumerateDevices();
    HIDTypes::ConnectResult connectDevice(const QString &deviceId);
    void disconnectDevice(const QString &deviceId);
    void disconnectAll();
    void suspendForExclusiveAccess();
    void resumeAfterExclusiveAccess();
    void sendData(const QString &dataId, const QByteArray &data);
    QString currentDeviceId() const;

    HidManagerImplInterface *implementation() const { return m_impl; }

signals:
    void deviceListUpdated(QList<HIDTypes::HidDeviceInfo> devices);
    void dataReceived(QString deviceId, QByteArray data);
    void dataSent(QString dataId, bool success, int bytes);
    void commError(QString deviceId, QString error, bool isFatal);
    void deviceConnectionChanged(QString deviceId, bool connected);

private:
    HidManagerImplInterface *m_impl = nullptr;
};
