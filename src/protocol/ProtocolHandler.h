/*
 * Turns protocol requests into frames and received bytes into typed signals, with callers seeing
 * only send results and signals. A request either takes a sequence number and goes out at once,
 * waits in the queue, or is turned away; the in-flight table and the queue hold what is still
 * outstanding. Incoming bytes gather in a receive buffer, are cut into frames, joined again when a
 * message spans several, and then dispatched as a request, a response or a notification. Both
 * directions share the clock, the timings and the mutex.
 */
#pragma once

#include "protocol/ConnectionInfo.h"
#include "protocol/DeviceInfo.h"
#include "protocol/Frame.h"
#include "protocol/NotifyNameAndHeadsetFirmware.h"
#include "protocol/ProtocolTimings.h"
#include "protocol/RequestScheduler.h"

#include "platform/MonotonicClock.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>

class QTimer;

namespace HeadsetProtocol {

class HeartbeatController;

// The protocol engine between the HID transport and the rest of the program.
// It lives on a thread of its own and is reached only through queued
// invocations; every guarded operation refuses to run on another thread.
// Frames leave through frameReady, received bytes arrive through
// onIncomingData.
class ProtocolHandler : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxInFlight = 5;
    static constexpr int kMaxRetries = 0;
    static constexpr int kMaxQueueSize = 200;
    static constexpr int kMaxReceiveBufferSize = 2048;
    // Open multi-frame messages at most; a device sending frames of ever new
    // messages cannot grow the table beyond it.
    static constexpr int kMaxReassemblyBuffers = 64;
    // This value and kRefused travel in the same quint8 as real sequence numbers, so callers must
    // test for both before using a result as a number. A sequence number is unambiguous only from
    // 0 to 253.
    static constexpr quint8 kQueued = 254;
    static constexpr quint8 kRefused = 255;

    // Qt cannot move an object that has a parent to another thread, so leave parent null when
    // moveToThread is going to be used.
    explicit ProtocolHandler(QObject *parent = nullptr);
    // The clock must outlive the handler.
    explicit ProtocolHandler(const ProtocolTimings &timings,
                             const Platform::MonotonicClock &clock = Platform::MonotonicClock::system(),
                             QObject *parent = nullptr);
    ~ProtocolHandler() override;

    // Q_INVOKABLE lets QMetaObject::invokeMethod find these functions by name, which is one way to
    // queue a call from another thread.
    Q_INVOKABLE void start();
    Q_INVOKABLE void onIncomingData(const QByteArray &rawData);
    Q_INVOKABLE void resetTransportState();

    // Result: the sequence number when sent, kQueued, or kRefused.
    quint8 sendRequest(quint16 cmd, HeadsetProtocol::CommandType type, const QByteArray &payload);
    quint8 sendGetBasicInfo(quint8 infoType);
    quint8 sendEqData(const HeadsetProtocol::EQData &eqData);
    quint8 sendFactoryReset();
    quint8 sendSetBluetoothName(const QString &name);
    quint8 sendSetToneVolume(quint8 level);
    quint8 sendSurroundSound(const HeadsetProtocol::SurroundSoundConfig &config);
    quint8 sendMicDenoising(bool enabled);
    quint8 sendReceiverUnbind();

    void setHeartbeatEnabled(bool enabled);
    void setHeartbeatIntervalMs(int ms);
    void setMaxSendPayloadSize(qsizetype size);
    void setStripReportId(bool strip);

    void applyDongleHeadsetLinkState(quint8 status, const QString &source);

    // Read-only views for diagnostics and tests (protocol thread).
    int inFlightCount() const;
    int queuedCount() const;
    qsizetype receiveBufferSize() const;
    int reassemblyCount() const;
    // The inline getters read their members without taking m_mutex, so they rely on being called
    // on the protocol thread.
    qsizetype maxSendPayloadSize() const { return m_maxSendPayloadSize; }
    bool stripReportId() const { return m_stripReportId; }
    HeartbeatController *heartbeat() const { return m_heartbeat; }
    const ProtocolTimings &timings() const { return m_timings; }

signals:
    // Signal arguments are passed by value and named with their namespace; a queued connection
    // copies them and needs each type known to Qt's meta-type system.
    void connectionValidated(HeadsetProtocol::ConnectionInfo info);
    void connectionFailed(QString reason);
    void deviceIdReceived(QString deviceId);
    void brandInfoReceived(quint16 cid, quint16 bid, quint16 pid);
    void requestReceived(quint16 cmd, quint8 seqNum, QByteArray payload);
    void responseReceived(quint16 cmd, quint8 seqNum, HeadsetProtocol::ResponseStatus status, QByteArray payload);
    void notifyReceived(quint16 cmd, QByteArray payload);
    void deviceInfoReceived(HeadsetProtocol::DeviceInfo info);
    void eqDataReceived(HeadsetProtocol::EQData eqData);
    void firmwareInfoReceived(HeadsetProtocol::FirmwareInfo info);
    void deviceIdInfoReceived(HeadsetProtocol::DeviceIdInfo info);
    void surroundSoundConfigReceived(HeadsetProtocol::SurroundSoundConfig config);
    void notifyNameAndHeadsetFirmwareReceived(HeadsetProtocol::NotifyNameAndHeadsetFirmware data);
    void notifyBatteryReceived(HeadsetProtocol::BatteryInfo battery);
    void notifyEqAutoReport(HeadsetProtocol::EQData eqData);
    void notifyDongleHeadsetLinkReceived(quint8 status);
    void frameReady(QByteArray frame);
    void frameReceived(QByteArray frame);
    void errorOccurred(QString error);
    void crcError(QByteArray frame);
    void timeoutError(quint16 cmd, quint8 seqNum, QString info);
    void validationError(QString error);
    void logMessage(QString message, int level);
    void commandFailed(quint16 cmd, QString error);
    void requestQueued(quint16 cmd);
    void requestDequeued(quint16 cmd, quint8 seqNum);
    void requestSent(quint16 cmd, quint8 seqNum);
    void requestRejected(quint16 cmd, QString reason);

public slots:
    void onCleanupTimeout();
    void onHeartbeatTimer();
    void processRemainingReceiveBuffer();

private:
    struct ReassemblyBuffer
    {
        quint16 cmd = 0;
        quint8 seq = 0;
        quint8 totalFrames = 0;
        QList<QByteArray> frames;
        // Compared on the scale of nowMs(). A buffer left at 0 would count as idle since the
        // clock's own zero point, so it needs a stamp when it is created.
        qint64 lastActivityMs = 0;
    };

    // A false result means the caller must return without touching any state.
    bool ensureOwnerThread(const char *operation, quint16 cmd = 0);
    bool logging() const; // someone listens to logMessage
    void log(const QString &text, int level);
    void reportError(const QString &text);
    LogFunction logFunction();
    // A monotonic clock keeps timeouts correct when the system time is changed.
    qint64 nowMs() const { return m_clock.nowMs(); }

    void registerCommand(quint16 cmd, CommandDirection direction);
    // Reports twice: the return value tells the outcome, and seq carries the number out by
    // reference.
    RequestScheduler::TrySendResult trySendRequest(const RequestScheduler::QueuedRequest &request, quint8 &seq);
    // One seq covers the whole message, however many frames the payload needs.
    bool sendFrames(quint16 cmd, CommandType type, quint8 seq, const QByteArray &payload);
    // Takes the existing seq, so a repeat keeps its number; unlike sendFrames it gives the caller
    // no result.
    void resendFrames(quint16 cmd, CommandType type, quint8 seq, const QByteArray &payload);
    void processNextQueuedRequest();
    void cleanupTimeouts();
    void abortOutstanding(const QString &reason);

    // receive path
    void processData(const QByteArray &rawData);
    void extractFrame();
    void processDeferredFrame(const QByteArray &frame, bool moreData);
    void handleMultiFrame(const ParsedFrame &frame);
    void dispatchMessage(quint16 cmd, quint8 type, quint8 seq, const QByteArray &payload);
    bool expireReassemblyBuffers(qint64 now);

    // answers and notifications
    void handleResponse(quint16 cmd, quint8 seq, const QByteArray &payload);
    void handleFailureResponse(quint16 cmd, const QByteArray &payload);
    void handleSuccessResponse(quint16 cmd, const QByteArray &payload);
    void handleDeviceNotify(const QByteArray &payload);
    void handleDeviceInfoResponse(const QByteArray &payload);
    void handleBrandInfoResponse(const QByteArray &payload);
    void handleDeviceIdResponse(const QByteArray &payload);

    const ProtocolTimings m_timings;
    const Platform::MonotonicClock &m_clock;
    // Mutable so that const functions can lock it. QMutex is not recursive: code holding it must
    // not call a function that locks it again, nor emit a signal whose directly connected slot
    // could do so.
    mutable QMutex m_mutex;

    quint8 m_nextSeq = 0;
    QByteArray m_receiveBuffer;
    const bool m_scrambleEnabled = false;
    const QByteArray m_scrambleKey;
    qsizetype m_maxSendPayloadSize = kMaxPayloadPerFrame;
    bool m_stripReportId = false;
    // A QTimer may be started and stopped only from the thread it lives in.
    QTimer *m_cleanupTimer = nullptr;
    HeartbeatController *m_heartbeat = nullptr;

    ConnectionInfo m_connectionInfo;
    bool m_validated = false;

    RequestScheduler::InFlightTable m_inFlight;
    // The 32-bit key has room for a 16-bit command and an 8-bit sequence number together, 24 bits
    // in all.
    QHash<quint32, ReassemblyBuffer> m_reassembly;
    RequestScheduler::Queue m_queue;
    QHash<quint16, CommandDirection> m_registry;

    // Time stamp of log lines, formatted at most once per millisecond.
    qint64 m_stampMs = -1;
    // Belongs to the millisecond in m_stampMs, so both must change together. The initial -1 cannot
    // equal a clock reading of 0 or more, which forces the first line to format its stamp.
    QString m_stamp;
};

} // namespace HeadsetProtocol
