// The whole engine against the simulated headset: calls go through
// ProtocolProxy to the handler on its own thread, frames through the
// simulated device's byte interface, answers back as proxy signals.

#include "protocol/ProtocolProxy.h"
#include "simheadset/SimulatedHeadset.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace HeadsetProtocol;
using SimHeadset::SimulatedHeadset;
using Role = SimulatedHeadset::Role;
using Fault = SimulatedHeadset::FaultKind;

namespace {

// Short enough for quick tests, yet tied to waits written out further down: the 100 ms and 900 ms
// answer delays in answerFaults have to stay on either side of the 400 ms response time-out.
// Reassembly gets 2000 ms, well beyond the response time-out.
ProtocolTimings shortTimings()
{
    ProtocolTimings t;
    t.responseTimeoutMs = 400;
    t.queueTimeoutMs = 800;
    t.cleanupIntervalMs = 100;
    t.reassemblyTimeoutMs = 2000;
    return t; // frames keep their real 1 ms deferral
}

// Host stack as the protocol service builds it: handler on the protocol
// thread, proxy on this one, the device's reports fed in by name.
struct Link
{
    SimulatedHeadset sim; // first: outlives the thread that reads from it
    QThread thread;
    ProtocolHandler *handler = nullptr;
    ProtocolProxy *proxy = nullptr;

    explicit Link(Role role, const ProtocolTimings &timings = shortTimings())
        : sim(role)
    {
        // Created without a parent, since an object with a parent cannot be moved to another
        // thread.
        handler = new ProtocolHandler(timings);
        handler->moveToThread(&thread);
        // Has the handler deleted on its own thread as that thread ends, so nothing else may
        // delete it.
        QObject::connect(&thread, &QThread::finished, handler, &QObject::deleteLater);
        thread.start();
        proxy = new ProtocolProxy(handler);
        // The proxy as context object makes the lambda run on the proxy's thread and ends the
        // connection together with the proxy. The report id goes in front of the frame because the
        // device expects whole reports.
        QObject::connect(proxy, &ProtocolProxy::outgoingFrame, proxy,
                         [this](const QByteArray &frame) { sim.writeReport(char(sim.expectedReportId()) + frame); });
        // A local copy lets the lambda capture the pointer itself instead of this. The queued call
        // then carries each report over to the handler's thread.
        ProtocolHandler *h = handler;
        sim.setReportSink([h](const QByteArray &report) {
            QMetaObject::invokeMethod(h, "onIncomingData", Qt::QueuedConnection, Q_ARG(QByteArray, report));
        });
        proxy->start();
        // The sink passes reports on with their leading id, so the handler has to remove it.
        proxy->setStripReportId(true);
        // 53 bytes for the headset and 52 through the receiver, as the set eq case below confirms.
        // The value is set by a queued call because the handler lives on the other thread.
        const qsizetype perFrame = sim.payloadPerFrame();
        QMetaObject::invokeMethod(h, [h, perFrame] { h->setMaxSendPayloadSize(perFrame); }, Qt::QueuedConnection);
    }
    ~Link()
    {
        // The proxy goes first so that no further calls or frames pass through it. quit() ends the
        // event loop, and wait() is needed because a QThread must not be destroyed while it is
        // running. The members follow in reverse order, the simulated device last.
        delete proxy;
        thread.quit();
        thread.wait();
    }
};

// Every list is filled and the total gain is not zero, so this encodes to the full 87 bytes and
// needs two frames with either role. The first band has filter type 4, the last 5, the others 1.
EQData customCurve()
{
    EQData eq;
    eq.index = 120;
    eq.bandCount = 10;
    for (int i = 0; i < 10; ++i) {
        eq.frequencies << quint16(32 << i);
        eq.gains << qint16(-450 + i * 90);
        eq.qValues << quint16(71 + i * 10);
        eq.filterTypes << quint8(i == 0 ? 4 : i == 9 ? 5 : 1);
    }
    eq.totalGain = -25;
    return eq;
}

// Waits for the response of one command and returns its arguments.
QList<QVariant> responseFor(QSignalSpy &spy, quint16 cmd)
{
    // Searches all recorded signals again in each round, because responses to other commands may
    // come first. With 200 waits of at most 20 ms it gives up after about 4 s and returns an empty
    // list, which callers have to check. The first match wins, so an earlier response to the same
    // command would be returned again.
    for (int round = 0; round < 200; ++round) {
        for (const auto &args : spy) {
            if (args.at(0).value<quint16>() == cmd)
                return args;
        }
        spy.wait(20);
    }
    return {};
}

} // namespace

// All tests but the last build a Link of their own, so settings, faults and queued requests of the
// simulated device do not carry over from one to the next.
class TestProtocolEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void roundTripOfEveryCommand_data();
    void roundTripOfEveryCommand();
    void outOfOrderAnswerAmidGarbageAndCorruption();
    void silentDeviceTimesOutAndQueueMovesOn();
    void answerFaults();
    void notificationsReachTheirSignalsOnce();
    void heartbeatsOnlyInIdleGaps();
    void proxyWithoutHandlerDoesNothing();
};

void TestProtocolEndToEnd::roundTripOfEveryCommand_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("command");
    // For the info entries the two characters after the blank are the requested type in hex and
    // are parsed by the test, so they have to stay at positions 5 and 6.
    const QStringList commands{"info 01 battery", "info 02 name",   "info 03 eq",       "info 04 firmware",
                               "info 05 headset firmware",        "info 06 tone",     "info 07 volume lock",
                               "info 08 surround", "info 09 link", "info 0b device id", "info 17 mic",
                               "info ff identity", "set eq",        "factory reset",    "set name",
                               "set tone",        "set surround",  "set mic",          "receiver unbind"};
    // 19 commands for each of two roles give 38 rows.
    for (Role role : {Role::DirectHeadset, Role::Receiver}) {
        for (const QString &c : commands) {
            const QString tag = (role == Role::Receiver ? "receiver: " : "headset: ") + c;
            QTest::newRow(qPrintable(tag)) << int(role) << c;
        }
    }
}

void TestProtocolEndToEnd::roundTripOfEveryCommand()
{
    QFETCH(int, role);
    QFETCH(QString, command);
    Link link{Role(role)};
    const bool receiver = Role(role) == Role::Receiver;
    // Spies record only what is emitted after their creation, so they have to exist before the
    // command is sent.
    QSignalSpy responses(link.proxy, &ProtocolProxy::responseReceived);
    QSignalSpy infos(link.proxy, &ProtocolProxy::deviceInfoReceived);
    QSignalSpy surrounds(link.proxy, &ProtocolProxy::surroundSoundConfigReceived);
    QSignalSpy frames(link.proxy, &ProtocolProxy::outgoingFrame);
    QSignalSpy failed(link.proxy, &ProtocolProxy::commandFailed);

    if (command.startsWith("info")) {
        const int type = command.mid(5, 2).toInt(nullptr, 16);
        link.proxy->sendGetBasicInfo(0x100 | type); // only the low byte counts
        const auto args = responseFor(responses, Command::GetBasicInfo);
        QVERIFY(!args.isEmpty());
        // The arguments are command, sequence number, status and payload, in that order.
        QCOMPARE(args.at(2).value<ResponseStatus>(), ResponseStatus::Success);
        // The decoded record arrives by a signal of its own, so it is waited for separately from
        // the response.
        QTRY_COMPARE(infos.size(), 1);
        const DeviceInfo info = infos.first().at(0).value<DeviceInfo>();
        switch (type) {
        case 0x01:
            QVERIFY(info.hasBattery);
            QCOMPARE(int(info.battery.levelL), 80);
            break;
        case 0x02: QCOMPARE(info.name, link.sim.name()); break;
        case 0x03: QCOMPARE(info.eqData, std::optional<EQData>(link.sim.eq())); break;
        case 0x04:
            QVERIFY(info.firmware);
            // The same request type is answered with the receiver's own version or with the
            // headset's, depending on what is connected.
            if (receiver)
                QCOMPARE(info.firmware->dongleVersion, QString("2.0.1"));
            else
                QCOMPARE(info.firmware->headsetVersion, QString("1.2.0"));
            break;
        case 0x05: QCOMPARE(info.firmware->headsetVersion, QString("1.2.0")); break;
        case 0x06:
            QVERIFY(info.hasToneVolume);
            QCOMPARE(int(info.toneVolume), 4);
            break;
        case 0x07: QCOMPARE(int(info.volumeLock), 0); break;
        case 0x08:
            QVERIFY(info.hasSurround);
            // Surround settings are announced a second time through their own signal, besides the
            // device information.
            QTRY_COMPARE(surrounds.size(), 1);
            QCOMPARE(surrounds.first().at(0).value<SurroundSoundConfig>(), link.sim.surround());
            break;
        // 0 means that the headset is linked; the notification test sees 1 once it is gone.
        case 0x09: QCOMPARE(info.dongleHeadsetLink, std::optional<quint8>(0)); break;
        case 0x0B: QVERIFY(!info.deviceId.isEmpty()); break;
        case 0x17: QCOMPARE(info.micDenoising, std::optional<bool>(true)); break;
        case 0xFF:
            QVERIFY(info.deviceIdInfo);
            QCOMPARE(info.deviceIdInfo->cid, kCompanyIdentifier);
            QCOMPARE(info.deviceIdInfo->pid, link.sim.model());
            break;
        }
        return;
    }

    quint16 cmd = 0;
    if (command == "set eq") {
        cmd = Command::SetEqData;
        link.proxy->sendEqSettings(customCurve());
    } else if (command == "factory reset") {
        cmd = Command::FactoryReset;
        // Gives the reset something to undo; the check below expects the default name back.
        link.sim.setName("renamed");
        link.proxy->sendFactoryReset();
    } else if (command == "set name") {
        cmd = Command::SetBluetoothName;
        link.proxy->sendSetBluetoothName(QStringLiteral("我的耳机 K7"));
    } else if (command == "set tone") {
        cmd = Command::SetToneVolume;
        link.proxy->sendSetToneVolume(9); // clamped to 7
    } else if (command == "set surround") {
        cmd = Command::SetSurroundSound;
        // Mode 2 and the third value, 5, are set on purpose to show that they do not reach the
        // device.
        link.proxy->sendSurroundSound(SurroundSoundConfig{0, 2, 5, 2});
    } else if (command == "set mic") {
        cmd = Command::SetMicDenoising;
        link.proxy->sendMicDenoising(false);
    } else if (command == "receiver unbind") {
        cmd = Command::ReceiverUnbind;
        link.proxy->sendReceiverUnbind();
    }
    const auto args = responseFor(responses, cmd);
    QVERIFY(!args.isEmpty());
    const auto status = args.at(2).value<ResponseStatus>();

    if (command == "receiver unbind") {
        // Only a receiver can unbind; the headset answers with a failure.
        QCOMPARE(status, receiver ? ResponseStatus::Success : ResponseStatus::Failure);
        // A successful unbind also drops the link, while the refusing headset stays linked.
        QCOMPARE(link.sim.linked(), !receiver);
        if (!receiver)
            QTRY_COMPARE(failed.size(), 1);
        return;
    }
    QCOMPARE(status, ResponseStatus::Success);
    // A success must not be reported through the failure signal as well.
    QCOMPARE(failed.size(), 0);
    // The sequence number comes back as it was sent.
    QCOMPARE(args.at(1).value<quint8>(), link.sim.received().last().seq);

    if (command == "set eq") {
        QCOMPARE(link.sim.eq(), customCurve());
        // 87 payload bytes: 53 + 34 to the headset, 52 + 35 through the receiver.
        QCOMPARE(frames.size(), 2);
        // The first frame is full: 53 + 11 = 64 bytes to the headset, and one less through the
        // receiver.
        QCOMPARE(frames.first().at(0).toByteArray().size(), (receiver ? 52 : 53) + 11);
    } else if (command == "factory reset") {
        QCOMPARE(link.sim.name(), QString("TESSAL PRO"));
    } else if (command == "set name") {
        QCOMPARE(link.sim.name(), QStringLiteral("我的耳机 K7"));
    } else if (command == "set tone") {
        QCOMPARE(int(link.sim.toneVolume()), 7);
    } else if (command == "set surround") {
        // Only enabled and room size travel; the answer carries what the device took.
        QCOMPARE(int(link.sim.surround().enabled), 0);
        QCOMPARE(int(link.sim.surround().roomSize), 2);
        // The configuration asked for mode 2, but the device still has 0.
        QCOMPARE(int(link.sim.surround().mode), 0);
        TlvMessage answer(args.at(3).toByteArray());
        QVERIFY(answer.parse());
        QCOMPARE(SurroundSoundConfig::fromTlv(answer), std::optional<SurroundSoundConfig>(link.sim.surround()));
    } else if (command == "set mic") {
        QVERIFY(!link.sim.micDenoising());
    }
}

void TestProtocolEndToEnd::outOfOrderAnswerAmidGarbageAndCorruption()
{
    Link link{Role::Receiver};
    QSignalSpy responses(link.proxy, &ProtocolProxy::responseReceived);
    QSignalSpy infos(link.proxy, &ProtocolProxy::deviceInfoReceived);
    QSignalSpy timeouts(link.proxy, &ProtocolProxy::timeoutError);
    link.sim.setEq(customCurve());
    link.sim.setFramePayloadSize(7); // the EQ answer needs 13 frames
    link.sim.setShuffleFrames(true, 7);
    // Garbage with no sync byte, and one that looks like a header but claims
    // a length no frame can have.
    link.sim.setGarbageBetweenFrames(QByteArray::fromHex("0102030405060708090A0B0C0D") + QByteArray::fromHex("FE0011000100FF7F"));
    link.sim.addAnswerFault(Fault::CorruptCrc, Command::GetBasicInfo); // the first answer is spoiled

    // Both requests use the same command and are sent without waiting, so the spoiled answer to
    // the first must not disturb the second.
    link.proxy->sendGetBasicInfo(0x02); // corrupted answer: times out
    link.proxy->sendGetBasicInfo(0x03); // shuffled multi-frame EQ answer
    // Just one record can arrive here, as the answer with the bad CRC is never decoded.
    QTRY_COMPARE_WITH_TIMEOUT(infos.size(), 1, 3000);
    QCOMPARE(infos.first().at(0).value<DeviceInfo>().eqData, std::optional<EQData>(customCurve()));
    QTRY_COMPARE_WITH_TIMEOUT(timeouts.size(), 1, 3000);
    QCOMPARE(timeouts.first().at(0).value<quint16>(), Command::GetBasicInfo);

    // The stream is clean again: the next request succeeds.
    link.sim.setGarbageBetweenFrames({});
    link.sim.setShuffleFrames(false);
    link.proxy->sendGetBasicInfo(0x06);
    QTRY_COMPARE_WITH_TIMEOUT(infos.size(), 2, 3000);
    QVERIFY(infos.last().at(0).value<DeviceInfo>().hasToneVolume);
    // Still the single time-out of the spoiled answer; nothing else was lost along the way.
    QCOMPARE(timeouts.size(), 1);
}

void TestProtocolEndToEnd::silentDeviceTimesOutAndQueueMovesOn()
{
    Link link{Role::DirectHeadset};
    QSignalSpy sent(link.proxy, &ProtocolProxy::requestSent);
    QSignalSpy timeouts(link.proxy, &ProtocolProxy::timeoutError);
    QSignalSpy infos(link.proxy, &ProtocolProxy::deviceInfoReceived);
    link.sim.setSilent(true);
    for (int i = 0; i < 6; ++i)
        link.proxy->sendGetBasicInfo(0x01);
    // At most five requests are outstanding at once, so the sixth stays in the queue until one of
    // them times out.
    QTRY_COMPARE(sent.size(), 5);
    QTRY_COMPARE_WITH_TIMEOUT(timeouts.size(), 5, 3000);
    QCOMPARE(timeouts.first().at(2).toString(), QString("Cmd:0x10, Payload:2 bytes"));
    QTRY_COMPARE(sent.size(), 6); // the queued one took a freed slot
    link.sim.setSilent(false);
    // The earlier requests were swallowed while the device was silent, so the first record to
    // arrive has to be the one with the name.
    link.proxy->sendGetBasicInfo(0x02);
    QTRY_COMPARE_WITH_TIMEOUT(infos.size(), 1, 3000);
    QCOMPARE(infos.first().at(0).value<DeviceInfo>().name, QString("TESSAL PRO"));
}

void TestProtocolEndToEnd::answerFaults()
{
    Link link{Role::Receiver};
    QSignalSpy responses(link.proxy, &ProtocolProxy::responseReceived);
    QSignalSpy failed(link.proxy, &ProtocolProxy::commandFailed);
    QSignalSpy timeouts(link.proxy, &ProtocolProxy::timeoutError);

    // Each fault is added right before the command it is meant for and is used up by it; the next
    // command for tone volume succeeds again.
    link.sim.addAnswerFault(Fault::FailStatus, Command::SetToneVolume);
    link.proxy->sendSetToneVolume(2);
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(1).toString(), QString("Command 0x23 failed"));

    link.sim.addAnswerFault(Fault::Delay, Command::SetToneVolume, 1, 100);
    link.proxy->sendSetToneVolume(3);
    // Two, because the answer with the failure status was also delivered as a response.
    QTRY_COMPARE(responses.size(), 2);
    QCOMPARE(responses.last().at(2).value<ResponseStatus>(), ResponseStatus::Success);

    // Later than the time-out: reported once as a time-out, the late answer ignored.
    link.sim.addAnswerFault(Fault::Delay, Command::SetToneVolume, 1, 900);
    link.proxy->sendSetToneVolume(4);
    QTRY_COMPARE_WITH_TIMEOUT(timeouts.size(), 1, 3000);
    // The time-out is seen after at least 400 ms, so another 600 ms reaches past the 900 ms at
    // which the late answer is sent.
    QTest::qWait(600);
    QCOMPARE(responses.size(), 2);

    link.sim.addAnswerFault(Fault::Drop, Command::SetMicDenoising);
    link.proxy->sendMicDenoising(true);
    QTRY_COMPARE_WITH_TIMEOUT(timeouts.size(), 2, 3000);
    // A time-out is not counted as a failed command; the one entry is from the failure status at
    // the start.
    QCOMPARE(failed.size(), 1);
}

void TestProtocolEndToEnd::notificationsReachTheirSignalsOnce()
{
    Link link{Role::Receiver};
    QSignalSpy battery(link.proxy, &ProtocolProxy::notifyBatteryReceived);
    QSignalSpy eq(link.proxy, &ProtocolProxy::notifyEqAutoReport);
    QSignalSpy surround(link.proxy, &ProtocolProxy::surroundSoundConfigReceived);
    QSignalSpy name(link.proxy, &ProtocolProxy::notifyNameAndHeadsetFirmwareReceived);
    QSignalSpy linkState(link.proxy, &ProtocolProxy::notifyDongleHeadsetLinkReceived);
    QTest::qWait(20); // handler started and configured

    // 0xD5 is 0x80 + 0x55: the charging flag plus 85.
    link.sim.setBattery(QByteArray::fromHex("D5")); // 85 %, charging
    link.sim.notifyBattery();
    link.sim.notifyEq();
    link.sim.notifySurround();
    link.sim.notifyNameAndFirmware();
    link.sim.setLinked(false);
    // The link change is reported last, so once it has arrived the earlier notifications have too
    // and can be counted without waiting.
    QTRY_COMPARE(linkState.size(), 1);
    QCOMPARE(battery.size(), 1);
    QCOMPARE(int(BatteryInfo::percent(battery.first().at(0).value<BatteryInfo>().levelL)), 85);
    QCOMPARE(eq.size(), 1);
    QCOMPARE(eq.first().at(0).value<EQData>(), link.sim.eq());
    QCOMPARE(surround.size(), 1);
    QCOMPARE(name.size(), 1);
    QCOMPARE(name.first().at(0).value<NotifyNameAndHeadsetFirmware>().name, QString("TESSAL PRO"));
    QCOMPARE(name.first().at(0).value<NotifyNameAndHeadsetFirmware>().headsetFirmware, QString("1.2.0"));
    QCOMPARE(linkState.first().at(0).value<quint8>(), quint8(1));

    // One notification split over many frames still arrives once.
    link.sim.setFramePayloadSize(3);
    // In notifications item 04 is the link state and 07 the surround list, unlike 09 and 08 in
    // device information. The payload is 3 + 3 + 8 = 14 bytes, which at 3 bytes per frame makes
    // five frames.
    link.sim.sendNotification(QByteArray::fromHex("010150" "040100") + QByteArray::fromHex("0706010100040101"));
    QTRY_COMPARE(linkState.size(), 2);
    QCOMPARE(battery.size(), 2);
    QCOMPARE(surround.size(), 2);
    // Leaves time for a repeated signal to show up before the counts are checked again.
    QTest::qWait(50);
    QCOMPARE(battery.size(), 2);
    QCOMPARE(eq.size(), 1);
    QCOMPARE(name.size(), 1);
}

void TestProtocolEndToEnd::heartbeatsOnlyInIdleGaps()
{
    Link link{Role::Receiver};
    QSignalSpy responses(link.proxy, &ProtocolProxy::responseReceived);
    link.proxy->setHeartbeatIntervalMs(600); // far above the 100 ms between requests
    link.proxy->setHeartbeatEnabled(true);
    // The loop runs for about 800 ms, longer than one heartbeat interval. A heartbeat on a fixed
    // beat would therefore fall into it; the count of 0 shows that traffic puts it off.
    for (int i = 0; i < 8; ++i) {
        QTest::qWait(100);
        link.proxy->sendGetBasicInfo(0x01);
    }
    QTRY_COMPARE(responses.size(), 8);
    QCOMPARE(link.sim.heartbeatCount(), 0);
    // Two idle intervals take about 1200 ms, so the limit of 4000 ms leaves room for a slow
    // machine.
    QTRY_COMPARE_WITH_TIMEOUT(link.sim.heartbeatCount(), 2, 4000);

    // The receiver reports its headset gone: heartbeats stop.
    link.sim.setLinked(false);
    // Lets the link report reach the handler before the count is taken.
    QTest::qWait(50);
    const int before = link.sim.heartbeatCount();
    // More than two intervals of 600 ms, so a heartbeat that kept running would be noticed.
    QTest::qWait(1300);
    QCOMPARE(link.sim.heartbeatCount(), before);
    link.proxy->setHeartbeatEnabled(false);
}

void TestProtocolEndToEnd::proxyWithoutHandlerDoesNothing()
{
    // A null handler is allowed: each call below has to return without a frame or even a log line.
    ProtocolProxy proxy(nullptr);
    QSignalSpy frames(&proxy, &ProtocolProxy::outgoingFrame);
    QSignalSpy logs(&proxy, &ProtocolProxy::logMessage);
    proxy.start();
    proxy.setHeartbeatEnabled(true);
    proxy.sendFactoryReset();
    proxy.sendGetBasicInfo(0x01);
    proxy.sendEqSettings(customCurve());
    proxy.resetTransportState();
    // Runs the event loop so that anything queued by the calls would still be recorded.
    QTest::qWait(20);
    QCOMPARE(frames.size(), 0);
    QCOMPARE(logs.size(), 0);
}

// Provides a QCoreApplication without a GUI; its event loop is what the spies and the queued calls
// between the threads run on.
QTEST_GUILESS_MAIN(TestProtocolEndToEnd)
#include "tst_ProtocolEndToEnd.moc"
