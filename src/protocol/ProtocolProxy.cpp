/*
 * Carries calls to a protocol handler and its signals back. The setters and senders give post() a
 * lambda holding their arguments by value, and post() queues it on the handler's event loop, where
 * calls run in the order they were made. No slot waits or returns a result, so outcomes arrive
 * only as the signals wired in the constructor. With a null or destroyed handler the calls are
 * dropped silently.
 */
#include "protocol/ProtocolProxy.h"

#include <QMetaObject>

using HeadsetProtocol::ProtocolHandler;

ProtocolProxy::ProtocolProxy(ProtocolHandler *handler, QObject *parent)
    : QObject(parent)
    , m_handler(handler)
{
    // A null handler leaves a proxy that can be used but stays silent: nothing is connected and
    // post() returns early.
    if (!handler)
        return;
    connect(handler, &ProtocolHandler::frameReady, this, [this](const QByteArray &frame) { emit outgoingFrame(frame); });
    connect(handler, &ProtocolHandler::responseReceived, this, &ProtocolProxy::responseReceived);
    connect(handler, &ProtocolHandler::timeoutError, this, &ProtocolProxy::timeoutError);
    connect(handler, &ProtocolHandler::requestSent, this, &ProtocolProxy::requestSent);
    connect(handler, &ProtocolHandler::commandFailed, this, &ProtocolProxy::commandFailed);
    connect(handler, &ProtocolHandler::logMessage, this, &ProtocolProxy::logMessage);
    connect(handler, &ProtocolHandler::errorOccurred, this, &ProtocolProxy::errorOccurred);
    connect(handler, &ProtocolHandler::validationError, this, &ProtocolProxy::validationError);
    connect(handler, &ProtocolHandler::deviceInfoReceived, this, &ProtocolProxy::deviceInfoReceived);
    connect(handler, &ProtocolHandler::notifyNameAndHeadsetFirmwareReceived, this,
            &ProtocolProxy::notifyNameAndHeadsetFirmwareReceived);
    connect(handler, &ProtocolHandler::notifyBatteryReceived, this, &ProtocolProxy::notifyBatteryReceived);
    connect(handler, &ProtocolHandler::notifyEqAutoReport, this, &ProtocolProxy::notifyEqAutoReport);
    connect(handler, &ProtocolHandler::notifyDongleHeadsetLinkReceived, this,
            &ProtocolProxy::notifyDongleHeadsetLinkReceived);
    connect(handler, &ProtocolHandler::surroundSoundConfigReceived, this, &ProtocolProxy::surroundSoundConfigReceived);
}

template <typename Fn>
void ProtocolProxy::post(Fn &&fn)
{
    ProtocolHandler *handler = m_handler.data();
    if (!handler)
        return;
    // The handler is also the context object, so Qt discards a queued call whose handler is
    // destroyed first, and the captured raw pointer is not used afterwards.
    QMetaObject::invokeMethod(handler, [handler, fn = std::forward<Fn>(fn)] { fn(handler); }, Qt::QueuedConnection);
}

void ProtocolProxy::start()
{
    // Called by name, so start must be invokable through the handler's meta-object; a misspelling
    // would show only at run time.
    if (m_handler)
        QMetaObject::invokeMethod(m_handler.data(), "start", Qt::QueuedConnection);
}

void ProtocolProxy::setStripReportId(bool enabled)
{
    post([enabled](ProtocolHandler *h) { h->setStripReportId(enabled); });
}

void ProtocolProxy::setHeartbeatEnabled(bool enabled)
{
    post([enabled](ProtocolHandler *h) { h->setHeartbeatEnabled(enabled); });
}

void ProtocolProxy::setHeartbeatIntervalMs(int ms)
{
    post([ms](ProtocolHandler *h) { h->setHeartbeatIntervalMs(ms); });
}

void ProtocolProxy::resetTransportState()
{
    post([](ProtocolHandler *h) { h->resetTransportState(); });
}

void ProtocolProxy::sendEqSettings(const HeadsetProtocol::EQData &eqData)
{
    // A captured reference could dangle by the time the handler's thread runs the lambda, hence
    // the copy.
    post([eqData](ProtocolHandler *h) { h->sendEqData(eqData); });
}

void ProtocolProxy::sendFactoryReset()
{
    post([](ProtocolHandler *h) { h->sendFactoryReset(); });
}

void ProtocolProxy::sendReceiverUnbind()
{
    post([](ProtocolHandler *h) { h->sendReceiverUnbind(); });
}

void ProtocolProxy::sendSetToneVolume(int level)
{
    // Clamped before narrowing: 0 becomes 1 and 257 becomes 7, whereas a plain cast would turn 257
    // into 1.
    const quint8 clamped = quint8(qBound(1, level, 7));
    post([clamped](ProtocolHandler *h) { h->sendSetToneVolume(clamped); });
}

void ProtocolProxy::sendSetBluetoothName(const QString &name)
{
    post([name](ProtocolHandler *h) { h->sendSetBluetoothName(name); });
}

void ProtocolProxy::sendSurroundSound(const HeadsetProtocol::SurroundSoundConfig &config)
{
    post([config](ProtocolHandler *h) { h->sendSurroundSound(config); });
}

void ProtocolProxy::sendMicDenoising(bool enabled)
{
    post([enabled](ProtocolHandler *h) { h->sendMicDenoising(enabled); });
}

void ProtocolProxy::sendGetBasicInfo(int infoType)
{
    // Only the low byte is kept, so 0x110 is passed on as 0x10 and -1 as 0xFF.
    const quint8 type = quint8(infoType & 0xFF);
    post([type](ProtocolHandler *h) { h->sendGetBasicInfo(type); });
}
