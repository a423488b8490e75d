#pragma once

// A device-side stand-in for the headset, or for the USB receiver in front of
// a headset, speaking the framed command protocol over a byte interface.
//
// Hosting it (for example behind a simulated HID backend):
//   1. Create it with its role. It is a QObject living on the thread that
//      creates it; that thread must run an event loop if delayed answers are
//      used.
//   2. setReportSink(fn): fn receives every input report the device sends,
//      exactly as a hid_read would return it: 64 bytes, one frame each,
//      zero-padded. The direct headset's reports hold the frame alone; the
//      receiver's start with report id 0x02. fn runs on the thread that
//      called writeReport or a notify/state call (immediate output), or on
//      the headset's own thread (delayed answers). fn must not call back
//      into the headset.
//   3. writeReport(bytes): one output report as the host passed it to
//      hid_write, report id first (0x00 for the headset, 0x02 for the
//      receiver); trailing zero padding is fine. Safe from any thread.
//   vendorId()/productId()/usagePage() give the ids the role presents.
//
// Behaviour the host side leaves open is chosen here; each such choice is
// marked "Device choice" in SimulatedHeadset.cpp. The payload items (EQ,
// surround, battery, name, firmware) are read and written with the device's
// own code (SimTlv, SimEqCodec), never with the host's TLV and record codec,
// so a layout fault made the same way on the host shows in the tests.

#include "protocol/EQData.h"
#include "protocol/SurroundSoundConfig.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>

#include <functional>
#include <optional>
#include <random>

namespace SimHeadset {

class SimulatedHeadset : public QObject
{
    Q_OBJECT
public:
    enum class Role { DirectHeadset, Receiver };

    enum class FaultKind {
        Drop,       // the request is lost: not carried out, never answered
        Delay,      // carried out at once, the answer sent delayMs later
        ApplyDrop,  // carried out, the answer never sent
        FailStatus, // status-byte commands answer 0x01; others an empty payload
        CorruptCrc, // the answer's first frame carries a wrong CRC
    };
    static constexpr quint16 kAnyCommand = 0xFFFF;
    static constexpr int kReportSize = 64;
    // The model a headset reports in its brand answer, as shipped headsets
    // do: one the window has pictures and a guide for. It is not the USB
    // product id, which names the receiver or the headset's own interface.
    static constexpr quint16 kDefaultModel = 1;

    struct ReceivedMessage
    {
        quint16 cmd = 0;
        quint8 seq = 0;
        quint8 type = 0;
        QByteArray payload;
    };

    using ReportSink = std::function<void(const QByteArray &report)>;

    explicit SimulatedHeadset(Role role, QObject *parent = nullptr);

    Role role() const { return m_role; }
    quint16 vendorId() const;
    quint16 productId() const;
    quint16 usagePage() const;
    int payloadPerFrame() const;     // 53 direct, 52 receiver
    quint8 expectedReportId() const; // 0x00 direct, 0x02 receiver

    void setReportSink(ReportSink sink);
    void writeReport(const QByteArray &report);

    // --- state ---
    void setBattery(const QByteArray &levels); // 1..3 level bytes, bit 7 = charging
    void setName(const QString &name);
    void setFirmware(const QString &headsetVersion, const QString &receiverVersion, bool headsetOta = false,
                     bool receiverOta = false);
    void setEq(const HeadsetProtocol::EQData &eq);
    void setSurround(const HeadsetProtocol::SurroundSoundConfig &config);
    void setToneVolume(quint8 level);
    void setVolumeLock(quint8 percent);
    void setMicDenoising(bool on);
    void setDeviceId(const QByteArray &id);
    void setIdentity(quint16 cid, quint16 bid, quint16 pid);
    // The model in the brand answer; company and brand ids stay.
    void setModel(quint16 model);
    // Receiver: whether its headset is linked over the air; with notify a
    // DeviceNotify item 0x04 reports the change.
    void setLinked(bool linked, bool notify = true);

    QString name() const;
    quint16 model() const;
    HeadsetProtocol::EQData eq() const;
    HeadsetProtocol::SurroundSoundConfig surround() const;
    quint8 toneVolume() const;
    bool micDenoising() const;
    bool linked() const;

    // --- notifications on demand (DeviceNotify 0x11) ---
    void notifyBattery();
    void notifyEq();
    void notifySurround();
    void notifyNameAndFirmware();
    void notifyLink();
    void sendNotification(const QByteArray &tlvPayload); // any item list

    // --- fault knobs ---
    // One-shot faults, matched in the order added against the next answers.
    void addAnswerFault(FaultKind kind, quint16 cmd = kAnyCommand, int count = 1, int delayMs = 0);
    // Payload bytes per frame of everything the device sends (1..53); 0 is
    // the role's own size.
    void setFramePayloadSize(int bytes);
    // Sends the frames of each multi-frame message in a shuffled order.
    void setShuffleFrames(bool shuffle, quint32 seed = 1);
    // Sent as a report of its own before every frame.
    void setGarbageBetweenFrames(const QByteArray &garbage);
    // Ignores everything the host writes.
    void setSilent(bool silent);

    // --- recorder ---
    QList<ReceivedMessage> received() const;
    QList<quint16> receivedCommands() const; // heartbeats left out
    int heartbeatCount() const;
    int badFrameCount() const;      // frames the device could not parse
    int wrongReportIdCount() const; // reports with another id than expected
    int reportsSent() const;
    void clearRecord();

private:
    struct Fault
    {
        FaultKind kind;
        quint16 cmd;
        int count;
        int delayMs;
    };

    void extractFrames(QList<QByteArray> &out, int &delayMs);
    void handleFrame(const QByteArray &frame, QList<QByteArray> &out, int &delayMs);
    void handleMessage(quint16 cmd, quint8 type, quint8 seq, const QByteArray &payload, QList<QByteArray> &out,
                       int &delayMs);
    std::optional<QByteArray> answerFor(quint16 cmd, const QByteArray &payload, bool failStatus);
    QByteArray basicInfoAnswer(quint8 infoType) const;
    bool headsetReachable() const;
    void factoryReset();
    void buildMessage(quint16 cmd, quint8 type, quint8 seq, const QByteArray &payload, bool corruptCrc,
                      QList<QByteArray> &out);
    QByteArray toReport(const QByteArray &frame) const;
    std::optional<Fault> takeFault(quint16 cmd);
    void deliver(const QList<QByteArray> &reports, int delayMs);
    void notifyWith(const QByteArray &payload);
    QByteArray eqTlv() const;
    QByteArray surroundTlv() const;
    QByteArray nameFirmwareTlv() const;

    const Role m_role;
    mutable QMutex m_mutex;
    ReportSink m_sink;

    QByteArray m_rx;
    QHash<quint32, QList<QByteArray>> m_reassembly;

    // device state
    QByteArray m_battery;
    QString m_name;
    QString m_headsetFirmware;
    QString m_receiverFirmware;
    bool m_headsetOta = false;
    bool m_receiverOta = false;
    HeadsetProtocol::EQData m_eq;
    HeadsetProtocol::SurroundSoundConfig m_surround;
    quint8 m_toneVolume = 4;
    quint8 m_volumeLock = 0;
    bool m_micDenoising = true;
    bool m_linked = true;
    QByteArray m_deviceId;
    quint16 m_cid = 0;
    quint16 m_bid = 0x0001;
    quint16 m_pid = kDefaultModel;
    quint8 m_notifySeq = 0;

    // knobs
    QList<Fault> m_faults;
    int m_framePayload = 0;
    bool m_shuffle = false;
    std::mt19937 m_rng{1};
    QByteArray m_garbage;
    bool m_silent = false;

    // recorder
    QList<ReceivedMessage> m_received;
    int m_heartbeats = 0;
    int m_badFrames = 0;
    int m_wrongReportIds = 0;
    int m_reportsSent = 0;
};

} // namespace SimHeadset
