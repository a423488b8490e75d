/*
 * Passes each public call on to a HidManagerImpl that is created in the constructor and deleted in
 * the destructor. Without an implementation, calls do nothing or return an empty value, and a
 * connection attempt returns a failure with a reason.
 */
#include "hid/HidManager.h"

#include "hid/HidManagerImpl.h"

namespace {

const QString kNotReady = QStringLiteral("管理器未就绪");

} // namespace

HidManager::HidManager(QObject *parent, HidConfig config, HidPlatform platform)
    : QObject(parent), m_impl(new HidManagerImpl(this, config, std::move(platform)))
{
}

HidManager::~HidManager()
{
    // The implementation was given this object, so it goes first, while the rest of HidManager
    // still exists. The cleared pointer makes later calls take the null branches.
    delete m_impl;
    m_impl = nullptr;
}

void HidManager::addTargetDevice(const HIDTypes::TargetDeviceFilter &filter)
{
    if (m_impl)
        m_impl->addTargetDevice(filter);
}

QList<HIDTypes::HidDeviceInfo> HidManager::enumerateDevices()
{
    return m_impl ? m_impl->enumerateDevices() : QList<HIDTypes::HidDeviceInfo>();
}

HIDTypes::ConnectResult HidManager::connectDevice(const QString &deviceId)
{
    return m_impl ? m_impl->connectDevice(deviceId) : HIDTypes::ConnectResult{false, kNotReady};
}

void HidManager::disconnectDevice(const QString &deviceId)
{
    if (m_impl)
        m_impl->disconnectDevice(deviceId);
}

void HidManager::disconnectAll()
{
    if (m_impl)
        m_impl->disconnectAll();
}

void HidManager::suspendForExclusiveAccess()
{
    if (m_impl)
        m_impl->suspendForExclusiveAccess();
}

void HidManager::resumeAfterExclusiveAccess()
{
    if (m_impl)
        m_impl->resumeAfterExclusiveAccess();
}

void HidManager::sendData(const QString &dataId, const QByteArray &data)
{
    // Without an implementation the data is dropped and no dataSent follows.
    if (m_impl)
        m_impl->sendData(dataId, data);
}

QString HidManager::currentDeviceId() const
{
    return m_impl ? m_impl->currentDeviceId() : QString();
}
