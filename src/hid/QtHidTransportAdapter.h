#pragma once

#include "hid/IHidTransport.h"

#include <QPointer>

class HidManager;

namespace HeadsetProtocol {

// IHidTransport over the HidManager (which may be null: then every
// operation fails or does nothing).
class QtHidTransportAdapter : public IHidTransport
{
    Q_OBJECT
public:
    QtHidTransportAdapter(HidManager *manager, QObject *parent = nullptr);

    TransportConnectResult connectDevice(const QString &deviceId) override;
    void disconnectDevice(const QString &deviceId) override;
    void disconnectAll() override;
    void sendData(const QString &dataId, const QByteArray &data) override;
    QString currentDeviceId() const override;

private:
    QPointer<HidManager> m_manager;
};

} // namespace HeadsetProtocol
