/*
 * Puts HidManager behind IHidTransport. Calls go down to the manager, and four of its signals are
 * re-emitted as the transport's own. The manager is not owned: the QPointer turns null when it is
 * destroyed, so each call checks it first.
 */
#include "hid/QtHidTransportAdapter.h"

#include "hid/HidManager.h"

namespace HeadsetProtocol {

QtHidTransportAdapter::QtHidTransportAdapter(HidManager *manager, QObject *parent)
    : IHidTransport(parent), m_manager(manager)
{
    if (!manager)
        return;
    // Signal-to-signal connections: the arguments pass on as they are, without a slot between.
    connect(manager, &HidManager::dataReceived, this, &IHidTransport::dataReceived);
    connect(manager, &HidManager::dataSent, this, &IHidTransport::dataSent);
    connect(manager, &HidManager::commError, this, &IHidTransport::commError);
    connect(manager, &HidManager::deviceConnectionChanged, this, &IHidTransport::deviceConnectionChanged);
}

TransportConnectResult QtHidTransportAdapter::connectDevice(const QString &deviceId)
{
    if (!m_manager)
        return {false, QStringLiteral("HidManager is null")};
    const HIDTypes::ConnectResult r = m_manager->connectDevice(deviceId);
    // The transport promises an empty message on success, so text that came with a success is
    // dropped.
    return {r.success, r.success ? QString() : r.message};
}

void QtHidTransportAdapter::disconnectDevice(const QString &deviceId)
{
    if (m_manager)
        m_manager->disconnectDevice(deviceId);
}

void QtHidTransportAdapter::disconnectAll()
{
    if (m_manager)
        m_manager->disconnectAll();
}

void QtHidTransportAdapter::sendData(const QString &dataId, const QByteArray &data)
{
    if (m_manager)
        m_manager->sendData(dataId, data);
}

QString QtHidTransportAdapter::currentDeviceId() const
{
    return m_manager ? m_manager->currentDeviceId() : QString();
}

} // namespace HeadsetProtocol
