/*
 * Contract for finding, opening and closing HID interfaces. Filters decide what enumerateDevices
 * returns, and the path of a returned entry serves as the id for connectDevice and
 * disconnectDevice. A connection attempt reports its outcome as a ConnectResult, not as a handle.
 */
#pragma once

#include "hid/ConnectResult.h"
#include "hid/HidDeviceInfo.h"
#include "hid/TargetDeviceFilter.h"

#include <QList>
#include <QString>

class QObject;

class HidDeviceManagerInterface
{
public:
    virtual ~HidDeviceManagerInterface() = default;
    virtual void addTargetDevice(const HIDTypes::TargetDeviceFilter &filter) = 0;
    virtual QList<HIDTypes::HidDeviceInfo> enumerateDevices() = 0;
    virtual HIDTypes::ConnectResult connectDevice(const QString &deviceId) = 0;
    virtual void disconnectDevice(const QString &deviceId) = 0;
    virtual void disconnectAll() = 0;
    virtual bool isInitialized() const = 0;
    // The implementing object, for connecting to its signals.
    virtual QObject *asQObject() = 0;
};
