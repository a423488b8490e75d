/*
 * Sets out, as pure virtual functions, the device, data and exclusive-access operations that
 * HidManagerImpl implements, so that a caller can depend on these alone.
 */
#pragma once

#include "hid/ConnectResult.h"
#include "hid/HidDeviceInfo.h"
#include "hid/TargetDeviceFilter.h"

#include <QByteArray>
#include <QList>
#include <QString>

class HidManagerImplInterface
{
public:
    virtual ~HidManagerImplInterface() = default;
    virtual void addTargetDevice(const HIDTypes::TargetDeviceFilter &filter) = 0;
    virtual QList<HIDTypes::HidDeviceInfo> enumerateDevices() = 0;
    virtual HIDTypes::ConnectResult connectDevice(const QString &deviceId) = 0;
    virtual void disconnectDevice(const QString &deviceId) = 0;
    virtual void disconnectAll() = 0;
    /* Pairs with resumeAfterExclusiveAccess(); HidManagerImpl disconnects all devices here, and
       its resume makes no connectDevice() call. */
    virtual void suspendForExclusiveAccess() = 0;
    virtual void resumeAfterExclusiveAccess() = 0;
    virtual void sendData(const QString &dataId, const QByteArray &data) = 0;
    virtual QString currentDeviceId() const = 0;
};
