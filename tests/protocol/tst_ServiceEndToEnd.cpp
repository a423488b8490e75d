// The service through the real HID layer and protocol thread to the
// simulated headset: arrival, validation, link, published state.

#include "ServiceRig.h"

#include <QElapsedTimer>

// Lets the enum travel in a QVariant, which is how the data columns and QFETCH of
// framesFitTheDevice carry it.
Q_DECLARE_METATYPE(SimHeadset::SimulatedHeadset::Role)

namespace Command = HeadsetProtocol::Command;

// Each test builds its own ServiceRig, so no device state or recorded signal passes from one to
// the next.
class TestServiceEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void receiverWithLinkedHeadset();
    void framesFitTheDevice_data();
    void framesFitTheDevice();
    void unlinkedReceiverIsAskedAgainUntilLinked();
    void linkNotificationSparesTheQuery();
    void firstPacketAfterThePassStartsTheHeartbeat();
    void readingsWithoutTheirItemPublishNothing();
    void batteryOver100IsNotPublished();
};

// The device's state is set before the plug, so what the service publishes has to come from its
// own queries. The spies are created before the first wait; a wait placed ahead of them could let
// the arrival signal pass unrecorded.
void TestServiceEndToEnd::receiverWithLinkedHeadset()
{
    // With false as the last argument the rig leaves the device unplugged, so the test can prepare
    // it first and call plug() itself.
    ServiceRig rig(Role::Receiver, fastServiceTimings(), fastProtocolTimings(), false);
    rig.headset->setBattery(QByteArray(1, char(80)));
    rig.headset->setName(QStringLiteral("KAVRO X1"));
    rig.headset->setToneVolume(4);
    rig.headset->setSurround(surround(true, 1));
    rig.headset->setMicDenoising(true);
    rig.plug();

    HidProtocolService &s = *rig.service;
    QSignalSpy present(&s, &HidProtocolService::targetDevicePresentChanged);
    QSignalSpy validated(&s, &HidProtocolService::protocolValidatedChanged);
    QSignalSpy &link = *rig.link;
    QSignalSpy battery(&s, &HidProtocolService::headsetBatteryChanged);
    QSignalSpy name(&s, &HidProtocolService::headsetNameChanged);
    QSignalSpy tone(&s, &HidProtocolService::headsetToneVolumeChanged);
    QSignalSpy surroundSpy(&s, &HidProtocolService::surroundSoundConfigChanged);
    QSignalSpy firmware(&s, &HidProtocolService::firmwareInfoChanged);
    QSignalSpy mic(&s, &HidProtocolService::micDenoisingStateChanged);
    QSignalSpy failed(&s, &HidProtocolService::protocolValidationFailed);

    // The QTRY macros run the event loop until the condition holds. The plain checks after them
    // only read what has been recorded by then.
    QTRY_COMPARE(present.size(), 1);
    QCOMPARE(present.first().at(0).toBool(), true);
    QTRY_VERIFY(rig.waitLinkUp());
    QCOMPARE(validated.first().at(0).toBool(), true);
    QCOMPARE(s.validatedProductId(), SimHeadset::SimulatedHeadset::kDefaultModel);
    QVERIFY(failed.isEmpty());

    // Identity queries first, in frames for the receiver: report id 2, at
    // most 52 payload bytes.
    quint8 reportId = 0;
    // Starts as false, so the later check also fails if writtenFrames never sets it.
    bool sameId = false;
    const auto frames = writtenFrames(*rig.device, &reportId, &sameId);
    QVERIFY(frames.size() >= 2);
    QCOMPARE(reportId, quint8(0x02));
    QVERIFY(sameId);
    QCOMPARE(rig.headset->wrongReportIdCount(), 0);
    // The position is part of the check: frame 0 has to ask for type 0B and frame 1 for type FF.
    QCOMPARE(frames[0].cmd, Command::GetBasicInfo);
    QCOMPARE(frames[0].payload, QByteArray::fromHex("0B00"));
    QCOMPARE(frames[1].payload, QByteArray::fromHex("FF00"));
    for (const auto &f : frames)
        QVERIFY(f.valid && f.payload.size() <= 52);

    // Battery, name, surround and tone may be reported more than once, so the last value counts.
    // The noise-reduction state further down has to be signalled exactly once.
    QTRY_VERIFY(!battery.isEmpty());
    QCOMPARE(battery.last().at(0).toInt(), 80);
    QTRY_VERIFY(!name.isEmpty());
    QCOMPARE(name.last().at(0).toString(), QStringLiteral("KAVRO X1"));
    QTRY_VERIFY(!surroundSpy.isEmpty());
    const auto sc = surroundSpy.last().at(0).value<HeadsetProtocol::SurroundSoundConfig>();
    QCOMPARE(sc.enabled, quint8(1));
    QCOMPARE(sc.roomSize, quint8(1));
    QTRY_COMPARE(mic.size(), 1);
    QCOMPARE(mic.first().at(0).toBool(), true);

    // The main window asks for firmware and tone on its own.
    s.queryBasicInfoTypes(QByteArray::fromHex("040506"));
    QTRY_VERIFY(!firmware.isEmpty());
    const auto fw = firmware.last().at(0).value<HeadsetProtocol::FirmwareInfo>();
    QVERIFY(!fw.dongleVersion.isEmpty() || !fw.headsetVersion.isEmpty());
    QTRY_VERIFY(!tone.isEmpty());
    QCOMPARE(tone.last().at(0).toInt(), 4);

    // Heartbeats keep the link alive once nothing else is sent.
    QTRY_VERIFY_WITH_TIMEOUT(rig.headset->heartbeatCount() > 0, 3000);
    // The device holds level 4 throughout, so no recorded value can rightly be 1.
    for (const auto &args : tone)
        QVERIFY(args.at(0).toInt() != 1); // never a level read from an answer without it
    // Checked at the end: neither the later answers nor the heartbeats may signal an unchanged
    // link again.
    QCOMPARE(link.size(), 1);
}

// Report id 0 is what hidapi uses for a device without numbered reports. The two rows also differ
// in payload limit, 52 against 53 bytes, so a limit fixed for one kind of device fails on the
// other.
void TestServiceEndToEnd::framesFitTheDevice_data()
{
    QTest::addColumn<Role>("role");
    QTest::addColumn<quint16>("model");
    QTest::addColumn<quint8>("reportId");
    QTest::addColumn<int>("payloadPerFrame");
    QTest::newRow("receiver") << Role::Receiver << quint16(3) << quint8(2) << 52;
    QTest::newRow("direct headset") << Role::DirectHeadset << quint16(2) << quint8(0) << 53;
}

// Receiver recognition and the frame size follow the device's VID/PID in
// its path; both kinds reach link up; the model is the one the device
// reports, not its USB product id.
void TestServiceEndToEnd::framesFitTheDevice()
{
    QFETCH(Role, role);
    QFETCH(quint16, model);
    QFETCH(quint8, reportId);
    QFETCH(int, payloadPerFrame);
    // The model has to be set before the plug, because the service reads it while validating the
    // device that has arrived.
    ServiceRig rig(role, fastServiceTimings(), fastProtocolTimings(), false);
    rig.headset->setModel(model);
    rig.plug();
    HidProtocolService &s = *rig.service;
    QSignalSpy eqOk(&s, &HidProtocolService::eqSendSucceeded);
    QVERIFY(rig.waitLinkUp());
    QCOMPARE(s.validatedProductId(), model);
    QCOMPARE(s.currentDeviceId(), QString::fromStdString(rig.device->path()));

    // An EQ setting is too long for one frame, so at least one of its frames is filled to the
    // limit. That is why the largest payload can be compared for equality: short queries alone
    // would stay below 52 or 53 whatever the limit was.
    QVERIFY(s.sendEqSettings(tenBandEq()));
    QTRY_COMPARE(eqOk.size(), 1);
    // 0xEE is neither of the expected ids, so a value left untouched cannot pass as 2 or 0.
    quint8 seenId = 0xEE;
    bool sameId = false;
    int largest = 0;
    int eqFrames = 0;
    for (const auto &f : writtenFrames(*rig.device, &seenId, &sameId)) {
        QVERIFY(f.valid);
        largest = qMax(largest, int(f.payload.size()));
        eqFrames += f.cmd == Command::SetEqData ? 1 : 0;
    }
    QCOMPARE(seenId, reportId);
    QVERIFY(sameId);
    QVERIFY(eqFrames >= 2);
    QCOMPARE(largest, payloadPerFrame);
    QCOMPARE(rig.headset->badFrameCount(), 0);

    // Only the receiver is asked for its noise-reduction state.
    bool asked17 = false;
    // There is no wait of its own here: the check relies on the link-up queries having gone out by
    // the time the EQ success arrives.
    for (const auto &m : rig.headset->received())
        asked17 = asked17 || (m.cmd == Command::GetBasicInfo && m.payload.startsWith(char(0x17)));
    QCOMPARE(asked17, role == Role::Receiver);
}

// While the link is down the service repeats its link query at the recheck interval, and once the
// link is reported up the queries have to stop. The test counts the queries on the device's side
// and the signals on the service's side.
void TestServiceEndToEnd::unlinkedReceiverIsAskedAgainUntilLinked()
{
    ServiceRig rig(Role::Receiver, fastServiceTimings(), fastProtocolTimings(), false);
    rig.headset->setLinked(false, false);
    rig.plug();
    HidProtocolService &s = *rig.service;
    QSignalSpy &link = *rig.link;
    QTRY_COMPARE(link.size(), 1);
    QCOMPARE(link.first().at(0).toBool(), false);

    // Counts the messages the device has received so far that ask for type 09, the link query.
    const auto linkQueries = [&rig] {
        int n = 0;
        for (const auto &m : rig.headset->received())
            n += m.cmd == Command::GetBasicInfo && m.payload.startsWith(char(0x09)) ? 1 : 0;
        return n;
    };
    QTRY_VERIFY(linkQueries() >= 3); // the first query, then every recheck
    QCOMPARE(link.size(), 1);        // unchanged reports emit nothing

    rig.headset->setLinked(true, true);
    QTRY_COMPARE(link.size(), 2);
    QCOMPARE(link.last().at(0).toBool(), true);
    // Three recheck periods pass after the link is up. A timer still running would send further
    // queries in that time and raise the count above the one taken here.
    const int after = linkQueries();
    QTest::qWait(3 * s.timings().dongleLinkRecheckMs);
    QCOMPARE(linkQueries(), after);
}

// After validation the service waits linkAutoReportWaitMs before asking for the link. A report
// that arrives within the wait makes the query needless.
void TestServiceEndToEnd::linkNotificationSparesTheQuery()
{
    auto timings = fastServiceTimings();
    // The long wait leaves the notification, sent at validation, ample time to arrive before the
    // query would be due.
    timings.linkAutoReportWaitMs = 300;
    ServiceRig rig(Role::Receiver, timings);
    HidProtocolService &s = *rig.service;
    // Connected before the first wait, so the validation signal cannot be missed.
    connect(&s, &HidProtocolService::protocolValidatedChanged, this, [&rig](bool v) {
        if (v)
            rig.headset->notifyLink(); // the receiver reports its headset by itself
    });
    QVERIFY(rig.waitLinkUp());
    // Waits 400 ms, past the moment the query was due. Checked earlier, its absence would prove
    // nothing.
    QTest::qWait(timings.linkAutoReportWaitMs + 100);
    for (const auto &m : rig.headset->received())
        QVERIFY(!(m.cmd == Command::GetBasicInfo && m.payload.startsWith(char(0x09))));
    QCOMPARE(rig.link->size(), 1);
}

// Which trigger started the heartbeat shows only in the log, so the test matches parts of log
// lines. A change to the wording of those lines has to be made here too.
void TestServiceEndToEnd::firstPacketAfterThePassStartsTheHeartbeat()
{
    ServiceRig rig(Role::DirectHeadset);
    HidProtocolService &s = *rig.service;
    QSignalSpy lines(&s, &HidProtocolService::logMessage);
    QVERIFY(rig.waitLinkUp()); // the link answer is the first packet
    // Counts the lines containing the given text, so that a second start of the heartbeat would
    // show as 2.
    const auto logged = [&lines](const QString &part) {
        int n = 0;
        for (const auto &args : lines)
            n += args.at(0).toString().contains(part) ? 1 : 0;
        return n;
    };
    QTRY_COMPARE(logged(QStringLiteral("heartbeat-enabled device=")), 1);
    QVERIFY(logged(QStringLiteral("trigger=first-packet")) == 1);
    // This has to come before the last check: only after the fallback timer has fired does a count
    // of 0 for its trigger mean anything.
    QTRY_COMPARE(logged(QStringLiteral("heartbeat-fallback-skip")), 1); // the fallback finds it done
    QCOMPARE(logged(QStringLiteral("trigger=fallback")), 0);
}

void TestServiceEndToEnd::readingsWithoutTheirItemPublishNothing()
{
    // A receiver whose headset is out of reach answers headset queries with
    // empty lists: such answers are no battery of 0 and no tone level of 1.
    auto timings = fastServiceTimings();
    // A minute outlasts the test, so the recheck never comes due.
    timings.dongleLinkRecheckMs = 60000; // no recheck answer contradicts the notification below
    ServiceRig rig(Role::Receiver, timings, fastProtocolTimings(), false);
    rig.headset->setLinked(false, false);
    rig.plug();
    HidProtocolService &s = *rig.service;
    QSignalSpy &link = *rig.link;
    QSignalSpy battery(&s, &HidProtocolService::headsetBatteryChanged);
    QSignalSpy tone(&s, &HidProtocolService::headsetToneVolumeChanged);
    QSignalSpy name(&s, &HidProtocolService::headsetNameChanged);
    QTRY_COMPARE(link.size(), 1);

    // The notification alone says that the link is up. The simulated headset stays unlinked, so
    // the queries that follow still get empty answers.
    QByteArray notify;
    HeadsetProtocol::TlvMessage::appendItem(notify, 0x04, QByteArray(1, char(0x00)));
    rig.headset->sendNotification(notify); // link up: the refresh queries go out
    QTRY_COMPARE(link.size(), 2);
    s.queryBasicInfoTypes(QByteArray::fromHex("0206"));
    // Three queries come before the notification, four follow it, and two are asked for above,
    // which makes nine; type 02 is asked twice.
    QTRY_VERIFY(rig.received(Command::GetBasicInfo) >= 9); // 0B FF 09 01 02 08 17 02 06
    // The count shows only that the queries have arrived. The answers still need time to travel
    // back before their lack of effect can be checked.
    QTest::qWait(100);
    QVERIFY(battery.isEmpty());
    QVERIFY(tone.isEmpty());
    QVERIFY(name.isEmpty());
}

// The low seven bits of the battery byte are the level and the top bit marks charging. Values over
// 100 are tried in a query answer and in notifications, and none of them may reach the signal.
void TestServiceEndToEnd::batteryOver100IsNotPublished()
{
    ServiceRig rig(Role::DirectHeadset);
    HidProtocolService &s = *rig.service;
    QSignalSpy battery(&s, &HidProtocolService::headsetBatteryChanged);
    QVERIFY(rig.waitLinkUp());
    // The reading taken at link up is the first signal; the counts below build on it.
    QTRY_COMPARE(battery.size(), 1);

    const auto notifyLevel = [&rig](quint8 level) {
        QByteArray notify;
        HeadsetProtocol::TlvMessage::appendItem(notify, 0x01, QByteArray(1, char(level)));
        rig.headset->sendNotification(notify);
    };
    // 0x7F is level 127 without the charging bit, and it is tried through the answer to a query.
    rig.headset->setBattery(QByteArray(1, char(0x7F)));
    const int queries = rig.received(Command::GetBasicInfo);
    s.queryBasicInfoTypes(QByteArray(1, char(0x01)));
    // The bad answer has been asked for before the notifications start, so the valid reading comes
    // last.
    QTRY_COMPARE(rig.received(Command::GetBasicInfo), queries + 1);
    notifyLevel(0x65);        // 101 %
    notifyLevel(0x80 | 0x65); // 101 %, charging
    // 0x80 | 42 is 0xAA, which has to be published as 42 with the charging bit removed. Its signal
    // is the second one, so any of the three bad readings getting through would push the count
    // past 2.
    notifyLevel(0x80 | 42);   // a real reading closes the sequence
    QTRY_COMPARE(battery.size(), 2);
    QTest::qWait(50);
    QCOMPARE(battery.size(), 2);
    QCOMPARE(battery.last().at(0).toInt(), 42);
}

// Runs the tests on a QCoreApplication: timers and queued signals need its event loop, but no
// display is needed.
QTEST_GUILESS_MAIN(TestServiceEndToEnd)
#include "tst_ServiceEndToEnd.moc"
