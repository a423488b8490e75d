#pragma once

#include "protocol/ProtocolHandler.h"

#include <QObject>
#include <QPointer>

// The GUI thread's face of the protocol handler: every slot posts a queued
// call to the handler's thread, and a chosen set of the handler's signals is
// passed on under the proxy's own name. It does not own the handler.
class ProtocolProxy : public QObject
{
    Q_OBJECT
public:
    explicit ProtocolProxy(HeadsetProtocol::ProtocolHandler *handler, QObject *parent = nullptr);

    HeadsetProtocol::ProtocolHandler *handler() const { return m_handler; }

signals:
    void outgoingFrame(QByteArray frame);
    void responseReceived(quint16 cmd, quint8 seqNum, HeadsetProtocol::ResponseStatus status, QByteArray payload);
    void timeoutError(quint16 cmd, quint8 seqNum, QString info);
    void requestSent(quint16 cmd, quint8 seqNum);
    void commandFailed(quint16 cmd, QString error);
    void logMessage(QString message, int level);
    void errorOccurred(QString error);
    void validationError(QString error);
    void deviceInfoReceived(HeadsetProtocol::DeviceInfo info);
    void notifyNameAndHeadsetFirmwareReceived(HeadsetProtocol::NotifyNameAndHeadsetFirmware data);
    void notifyBatteryReceived(HeadsetProtocol::BatteryInfo battery);
    void notifyEqAutoReport(HeadsetProtocol::EQData eqData);
    void notifyDongleHeadsetLinkReceived(quint8 status);
    void surroundSoundConfigReceived(HeadsetProtocol::SurroundSoundConfig config);

public slots:
    void start();
    void setStripReportId(bool enabled);
    void setHeartbeatEnabled(bool enabled);
    void setHeartbeatIntervalMs(int ms);
    void resetTransportState();
    void sendEqSettings(const HeadsetProtocol::EQData &eqData);
    void sendFactoryReset();
    void sendReceiverUnbind();
    void sendSetToneVolume(int level);
    void sendSetBluetoothName(const QString &name);
    void sendSurroundSound(const HeadsetProtocol::SurroundSoundConfig &config);
    void sendMicDenoising(bool enabled);
    void sendGetBasicInfo(int infoType);

private:
    template <typename Fn>
    void post(Fn &&fn);

    // Guarded so that a handler gone with its thread is never touched.
    QPointer<HeadsetProtocol::ProtocolHandler> m_handler;
};
