/*
 * Contract for the object that exchanges reports with one current device, given to it as a shared
 * handle; asQObject gives access to the implementation's signals.
 */
#pragma once

#include "hid/HidDeviceHandle.h"

#include <QByteArray>
#include <QString>

class QObject;

class HidCommunicateManagerInterface
{
public:
    virtual ~HidCommunicateManagerInterface() = default;
    virtual void setCurrentDevice(const QString &deviceId) = 0;
    virtual void sendData(const QString &dataId, const QByteArray &data) = 0;
    virtual void setDeviceHandle(const QString &deviceId, HIDTypes::HidDeviceHandle handle) = 0;
    virtual QObject *asQObject() = 0;
};
