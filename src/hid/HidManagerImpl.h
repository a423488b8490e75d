/*
 * Declares the QObject that stands between HidManager and its two workers. Calls come in through
 * HidManagerImplInterface and go on to the workers; their events come back through the two slots
 * or go straight to the owner's signals.
 */
#pragma once

#include "hid/HidConfig.h"
#include "hid/HidDeviceHandle.h"
#include "hid/HidManagerImplInterface.h"
#include "hid/HidPlatform.h"

#include <QMutex>
#include <QObject>

class HidManager;
class HidDeviceManager;
class HidCommunicateManager;

// Joins the device manager and the read/write manager and keeps the id of
// the current device; emits the signals of its owner, the HidManager.
class HidManagerImpl : public QObject, public HidManagerImplInterface
{
    Q_OBJECT
public:
    HidManagerImpl(HidManager *owner, HidConfig config, HidPlatform platform = {});
    ~HidManagerImpl() override;

    void addTargetDevice(const HIDTypes::TargetDeviceFilter &filter) override;
    QList<HIDTypes::HidDeviceInfo> enumerateDevices() override;
    HIDTypes::ConnectResult connectDevice(const QString &deviceId) override;
    void disconnectDevice(const QString &deviceId) override;
    void disconnectAll() override;
    void suspendForExclusiveAccess() override;
    void resumeAfterExclusiveAccess() override;
    void sendData(const QString &dataId, const QByteArray &data) override;
    QString currentDeviceId() const override;

    HidDeviceManager *deviceManager() const { return m_deviceManager; }
    HidCommunicateManager *communicateManager() const { return m_communicateManager; }

public slots:
    void onDeviceHandleChanged(QString deviceId, HIDTypes::HidDeviceHandle handle);
    void onCommunicateDeviceDisconnected(QString deviceId);

private:
    // False once the destructor has deleted and nulled the first worker, so a late call does
    // nothing.
    bool ready() const { return m_deviceManager && m_communicateManager; }

    HidManager *m_owner;
    HidDeviceManager *m_deviceManager = nullptr;
    HidCommunicateManager *m_communicateManager = nullptr;
    // Guards m_currentDeviceId; mutable so that the const currentDeviceId() can lock it. It is not
    // recursive, so code holding it must not call currentDeviceId().
    mutable QMutex m_mutex;
    QString m_currentDeviceId;
};
