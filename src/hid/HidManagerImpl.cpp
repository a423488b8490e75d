/*
 * Ties a device manager, which lists and opens devices, to a read/write manager, which moves the
 * data, and passes their signals on to the owning HidManager. When a device's handle changes,
 * onDeviceHandleChanged updates the current id, hands the handle to the read/write manager and
 * reports the new connection state. A disconnection noticed by the read/write manager goes to the
 * device manager. Exclusive access is a pair of calls: suspend stops the work and releases hidapi,
 * resume restores it.
 */
#include "hid/HidManagerImpl.h"

#include "hid/HidCommunicateManager.h"
#include "hid/HidDeviceManager.h"
#include "hid/HidManager.h"
#include "hid/HidMetaTypes.h"

HidManagerImpl::HidManagerImpl(HidManager *owner, HidConfig config, HidPlatform platform)
    : QObject(owner), m_owner(owner)
{
    const HidPlatform resolved = platform.resolved();
    m_deviceManager = new HidDeviceManager(this, config, resolved);
    // Created without a parent, so the destructor has to delete it by hand.
    m_communicateManager = new HidCommunicateManager(nullptr, config, resolved);
    HIDTypes::registerHidMetaTypes();

    connect(m_deviceManager, &HidDeviceManager::deviceListUpdated, m_owner, &HidManager::deviceListUpdated);
    connect(m_deviceManager, &HidDeviceManager::deviceHandleChanged, this, &HidManagerImpl::onDeviceHandleChanged);
    connect(m_communicateManager, &HidCommunicateManager::dataReceived, m_owner, &HidManager::dataReceived);
    connect(m_communicateManager, &HidCommunicateManager::dataSent, m_owner, &HidManager::dataSent);
    connect(m_communicateManager, &HidCommunicateManager::commError, m_owner, &HidManager::commError);
    connect(m_communicateManager, &HidCommunicateManager::deviceDisconnected, this,
            &HidManagerImpl::onCommunicateDeviceDisconnected);
}

HidManagerImpl::~HidManagerImpl()
{
    // The signals are cut before anything stops: stopCommunication() and the deletes below could
    // otherwise emit into this half-destroyed object, or into an owner that is itself being torn
    // down.
    QObject::disconnect(m_deviceManager, nullptr, this, nullptr);
    QObject::disconnect(m_communicateManager, nullptr, this, nullptr);
    QObject::disconnect(m_deviceManager, nullptr, m_owner, nullptr);
    QObject::disconnect(m_communicateManager, nullptr, m_owner, nullptr);
    m_communicateManager->stopCommunication();
    // The read/write manager goes first: it holds the open device's handle,
    // which must close before the device manager releases the library.
    delete m_communicateManager;
    m_communicateManager = nullptr;
    delete m_deviceManager;
    m_deviceManager = nullptr;
    QMutexLocker lock(&m_mutex);
    m_currentDeviceId.clear();
}

void HidManagerImpl::onDeviceHandleChanged(QString deviceId, HIDTypes::HidDeviceHandle handle)
{
    if (!ready())
        return;
    {
        // A null handle clears the id only if it belongs to the current device: with A current, a
        // late null handle for B leaves A in place.
        QMutexLocker lock(&m_mutex);
        if (handle) {
            m_currentDeviceId = deviceId;
            m_communicateManager->setCurrentDevice(deviceId);
        } else if (m_currentDeviceId == deviceId) {
            m_currentDeviceId.clear();
        }
    }
    // The status report of setDeviceHandle reaches listeners directly; with
    // the lock released they may call back into the manager.
    const bool connected = bool(handle);
    // connected is computed before this move, because a moved-from handle can no longer tell
    // whether there was one.
    m_communicateManager->setDeviceHandle(deviceId, std::move(handle));
    emit m_owner->deviceConnectionChanged(deviceId, connected);
}

void HidManagerImpl::onCommunicateDeviceDisconnected(QString deviceId)
{
    if (m_deviceManager)
        m_deviceManager->disconnectDevice(deviceId);
}

void HidManagerImpl::addTargetDevice(const HIDTypes::TargetDeviceFilter &filter)
{
    if (ready())
        m_deviceManager->addTargetDevice(filter);
}

QList<HIDTypes::HidDeviceInfo> HidManagerImpl::enumerateDevices()
{
    return ready() ? m_deviceManager->enumerateDevices() : QList<HIDTypes::HidDeviceInfo>();
}

HIDTypes::ConnectResult HidManagerImpl::connectDevice(const QString &deviceId)
{
    if (!ready())
        return {false, QStringLiteral("管理器未就绪")};
    // A library that could not be restarted after an exclusive session is
    // tried again here, so the link does not stay dead.
    if (!m_deviceManager->retryFailedRestore())
        return {false, QStringLiteral("HID 子系统未初始化")};
    return m_deviceManager->connectDevice(deviceId);
}

void HidManagerImpl::disconnectDevice(const QString &deviceId)
{
    if (ready())
        m_deviceManager->disconnectDevice(deviceId);
}

void HidManagerImpl::disconnectAll()
{
    if (ready())
        m_deviceManager->disconnectAll();
}

void HidManagerImpl::suspendForExclusiveAccess()
{
    if (!ready())
        return;
    // The order matters: devices and traffic end first, then the hot-plug thread, and hidapi is
    // released last, when these steps no longer need it.
    m_deviceManager->disconnectAll();
    m_communicateManager->stopCommunication();
    m_deviceManager->stopHotplugThread();
    m_deviceManager->releaseHidapi();
}

void HidManagerImpl::resumeAfterExclusiveAccess()
{
    if (!ready())
        return;
    m_deviceManager->restoreHidapi();
    // Without a restored library there is nothing to watch, so the hot-plug thread stays off;
    // connectDevice() tries the restore again later.
    if (m_deviceManager->isInitialized())
        m_deviceManager->startHotplugThread();
    m_communicateManager->resumeCommunication();
}

void HidManagerImpl::sendData(const QString &dataId, const QByteArray &data)
{
    if (ready())
        m_communicateManager->sendData(dataId, data);
}

QString HidManagerImpl::currentDeviceId() const
{
    QMutexLocker lock(&m_mutex);
    return m_currentDeviceId;
}
