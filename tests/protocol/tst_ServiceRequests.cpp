// Typed requests through the whole stack: one success or one failure each.

#include "ServiceRig.h"

namespace Command = HeadsetProtocol::Command;
using Fault = SimulatedHeadset::FaultKind;

namespace {

// A new value also needs a case in info() and send(), an entry in kAllKinds and a row in
// addKindRows().
enum class Kind { Eq, Surround, Tone, Name, Reset, Mic };

// Ties a request to what can be observed of it: the command that reaches the device and the name
// its outcomes carry in the log.
struct KindInfo
{
    // Serves both to count the messages received and to arm an answer fault for this request
    // alone.
    quint16 cmd;
    QString prefix; // of its OutcomeLog events
};

// The switch has no default label, so a compiler can warn when a new Kind lacks a case. The return
// after it yields command 0 and an empty prefix.
KindInfo info(Kind k)
{
    switch (k) {
    case Kind::Eq: return {Command::SetEqData, QStringLiteral("eq")};
    case Kind::Surround: return {Command::SetSurroundSound, QStringLiteral("surround")};
    case Kind::Tone: return {Command::SetToneVolume, QStringLiteral("tone")};
    case Kind::Name: return {Command::SetBluetoothName, QStringLiteral("name")};
    case Kind::Reset: return {Command::FactoryReset, QStringLiteral("reset")};
    case Kind::Mic: return {Command::SetMicDenoising, QStringLiteral("mic")};
    }
    return {};
}

// Returns whether the service accepted the request; the outcome follows later as a signal. The
// fixed arguments reappear in the expected log entries, such as tone-6, name-Desk and mic-0, so
// changing one here means changing those strings too.
bool send(HidProtocolService &s, Kind k)
{
    switch (k) {
    case Kind::Eq: return s.sendEqSettings(tenBandEq());
    case Kind::Surround: return s.sendSurroundSound(surround(true, 2));
    case Kind::Tone: return s.sendSetToneVolume(6);
    case Kind::Name: return s.sendDeviceName(QStringLiteral("Desk"));
    case Kind::Reset: return s.sendFactoryReset();
    case Kind::Mic: return s.sendMicDenoising(false);
    }
    return false;
}

const QList<Kind> kAllKinds{Kind::Eq, Kind::Surround, Kind::Tone, Kind::Name, Kind::Reset, Kind::Mic};

} // namespace

// Needed for the data columns. It has to stand at global scope, and it still sees Kind because the
// unnamed namespace belongs to the same source file.
Q_DECLARE_METATYPE(Kind)

class TestServiceRequests : public QObject
{
    Q_OBJECT
private slots:
    void eachRequestSucceeds_data();
    void eachRequestSucceeds();
    void failureAnswer_data();
    void failureAnswer();
    void noAnswer_data();
    void noAnswer();
    void refusedRequestsSendNothing_data();
    void refusedRequestsSendNothing();
    void nameIsTrimmedAndMeasuredInBytes();
    void surroundConfirmsTheDevicesSettings();
    void twoEqSendsTwoOutcomes();
    void unplugFailsEveryPendingRequestOnce();
    void linkDropFailsPendingMicOnce();
};

// Shared by the tests that treat every kind alike, so each of them runs once per row with a fresh
// rig.
static void addKindRows(bool withEq = true)
{
    QTest::addColumn<Kind>("kind");
    if (withEq)
        QTest::newRow("eq") << Kind::Eq;
    QTest::newRow("surround") << Kind::Surround;
    QTest::newRow("tone") << Kind::Tone;
    QTest::newRow("name") << Kind::Name;
    QTest::newRow("reset") << Kind::Reset;
    QTest::newRow("mic") << Kind::Mic;
}

void TestServiceRequests::eachRequestSucceeds_data() { addKindRows(); }

void TestServiceRequests::eachRequestSucceeds()
{
    QFETCH(Kind, kind);
    ServiceRig rig(Role::Receiver);
    QVERIFY(rig.waitLinkUp());
    // Created only once the link is up, so the log starts without any outcome and the counts below
    // belong to this request.
    OutcomeLog log(*rig.service);
    QVERIFY(send(*rig.service, kind));
    QTRY_COMPARE(log.outcomes().size(), 1);
    QVERIFY2(log.outcomes().first().startsWith(info(kind).prefix + "+"), qPrintable(log.outcomes().first()));
    // An EQ setting travels in several frames but counts as one here, because the device counts
    // whole messages.
    QCOMPARE(rig.received(info(kind).cmd), 1);
    // A kind that allows one request at a time would refuse this if the first were still held as
    // pending. For EQ it says less, since a second EQ is accepted even while one is outstanding.
    QVERIFY(send(*rig.service, kind)); // idle again
}

// An entry reads prefix, minus sign, requested value, colon, reason. Surround and reset carry no
// value, so their colon follows the sign directly.
void TestServiceRequests::failureAnswer_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("surround") << Kind::Surround << "surround-:device rejected surround sound";
    QTest::newRow("tone") << Kind::Tone << "tone-6:device rejected tone volume";
    QTest::newRow("name") << Kind::Name << "name-Desk:device rejected bluetooth name";
    QTest::newRow("reset") << Kind::Reset << "reset-:device rejected factory reset";
    QTest::newRow("mic") << Kind::Mic << "mic-0:device rejected mic denoising or invalid response";
}

// The handler reports a failure status twice (response, then failure): one signal.
void TestServiceRequests::failureAnswer()
{
    QFETCH(Kind, kind);
    QFETCH(QString, expected);
    ServiceRig rig(Role::Receiver);
    QVERIFY(rig.waitLinkUp());
    OutcomeLog log(*rig.service);
    // Armed after the link is up and for this command only, so the queries before it are answered
    // normally.
    rig.headset->addAnswerFault(Fault::FailStatus, info(kind).cmd);
    QVERIFY(send(*rig.service, kind));
    QTRY_COMPARE(log.outcomes().size(), 1);
    // Leaves time for the second report of the same failure. The comparison with a list of one
    // entry then fails if both were signalled.
    QTest::qWait(50);
    QCOMPARE(log.outcomes(), QStringList{expected});
}

void TestServiceRequests::noAnswer_data() { addKindRows(); }

// The device receives the request but its answer is dropped, so only the handler's response
// time-out can end it. The service has to turn that into one failure with a reason.
void TestServiceRequests::noAnswer()
{
    QFETCH(Kind, kind);
    ServiceRig rig(Role::Receiver);
    QVERIFY(rig.waitLinkUp());
    OutcomeLog log(*rig.service);
    rig.headset->addAnswerFault(Fault::Drop, info(kind).cmd);
    QVERIFY(send(*rig.service, kind));
    QTRY_COMPARE(log.outcomes().size(), 1);
    const QString e = log.outcomes().first();
    // The reason's wording is left open. A success entry has a plus sign and no minus, and an
    // entry ending in a colon would have an empty reason.
    QVERIFY2(e.startsWith(info(kind).prefix) && e.contains(QLatin1Char('-')) && !e.endsWith(QLatin1Char(':')),
             qPrintable(e));
    // One more time-out period, in which a second failure for the same request would show.
    QTest::qWait(fastProtocolTimings().responseTimeoutMs);
    QCOMPARE(log.outcomes().size(), 1);
}

// Each row gives a device, a request to refuse and the command that must not reach that device.
// Apart from the fault named in the row the request is sound, so a refusal points to that fault.
void TestServiceRequests::refusedRequestsSendNothing_data()
{
    QTest::addColumn<Role>("role");
    QTest::addColumn<quint16>("cmd");
    QTest::addColumn<std::function<bool(HidProtocolService &)>>("request");
    using F = std::function<bool(HidProtocolService &)>;
    // Levels 0 and 8 lie directly outside the accepted range of 1 to 7.
    QTest::newRow("tone 0") << Role::Receiver << Command::SetToneVolume << F([](auto &s) { return s.sendSetToneVolume(0); });
    QTest::newRow("tone 8") << Role::Receiver << Command::SetToneVolume << F([](auto &s) { return s.sendSetToneVolume(8); });
    // Trimming leaves nothing of this name.
    QTest::newRow("blank name") << Role::Receiver << Command::SetBluetoothName
                                << F([](auto &s) { return s.sendDeviceName(QStringLiteral("   ")); });
    // Sixteen letters of two UTF-8 bytes each make 32, one byte over the limit. Counted in
    // characters the name would look short enough.
    QTest::newRow("32-byte name") << Role::Receiver << Command::SetBluetoothName
                                  << F([](auto &s) { return s.sendDeviceName(QString(16, QChar(0x00E9))); });
    QTest::newRow("30 ASCII and half a surrogate pair")
        << Role::Receiver << Command::SetBluetoothName
        << F([](auto &s) { return s.sendDeviceName(QString(30, 'a') + QChar(0xD83D)); });
    // Only two code units long, so its length cannot be the reason for the refusal: a lone
    // surrogate has no valid UTF-8 form.
    QTest::newRow("lone low surrogate") << Role::Receiver << Command::SetBluetoothName
                                        << F([](auto &s) { return s.sendDeviceName(QChar(0xDE00) + QString("x")); });
    // Room size 1 is valid, so the refusal has to come from the mode.
    QTest::newRow("surround mode 3") << Role::Receiver << Command::SetSurroundSound << F([](auto &s) {
        auto c = surround(true, 1);
        c.mode = 3;
        return s.sendSurroundSound(c);
    });
    QTest::newRow("surround room 3") << Role::Receiver << Command::SetSurroundSound
                                     << F([](auto &s) { return s.sendSurroundSound(surround(true, 3)); });
    QTest::newRow("invalid eq") << Role::Receiver << Command::SetEqData << F([](auto &s) {
        auto eq = tenBandEq();
        eq.bandCount = 3;
        return s.sendEqSettings(eq);
    });
    // The command itself is fine, but a direct headset does not support it. This is the only row
    // that needs that device.
    QTest::newRow("mic on direct headset") << Role::DirectHeadset << Command::SetMicDenoising
                                           << F([](auto &s) { return s.sendMicDenoising(true); });
}

// A refusal shows in the return value alone: no message to the device, and no failure signal that
// a caller might count as the outcome of an accepted request.
void TestServiceRequests::refusedRequestsSendNothing()
{
    QFETCH(Role, role);
    QFETCH(quint16, cmd);
    QFETCH(std::function<bool(HidProtocolService &)>, request);
    ServiceRig rig(role);
    QVERIFY(rig.waitLinkUp());
    OutcomeLog log(*rig.service);
    QVERIFY(!request(*rig.service));
    QTest::qWait(50);
    QCOMPARE(rig.received(cmd), 0);
    QVERIFY(log.outcomes().isEmpty());
}

// With its three blanks the name would take 34 bytes, so it is accepted only if it is trimmed
// before it is measured.
void TestServiceRequests::nameIsTrimmedAndMeasuredInBytes()
{
    ServiceRig rig(Role::Receiver);
    QVERIFY(rig.waitLinkUp());
    OutcomeLog log(*rig.service);
    // 15 two-byte letters and one more byte: 31 bytes after trimming.
    const QString name = QString(15, QChar(0x00E9)) + QLatin1Char('x');
    QVERIFY(rig.service->sendDeviceName(QStringLiteral("  ") + name + QStringLiteral(" ")));
    // No event is processed between the two calls, so the first name is surely still pending here.
    QVERIFY(!rig.service->sendDeviceName(QStringLiteral("other"))); // one at a time
    QTRY_COMPARE(log.outcomes(), QStringList{"name+" + name});
    QCOMPARE(rig.headset->name(), name);
    // Also shows that the refused second name was not queued for later.
    QCOMPARE(rig.received(Command::SetBluetoothName), 1);
}

// The success signal has to carry the settings as the device now holds them: mode 2 was set on the
// device before the plug, while enable and room size come from the request.
void TestServiceRequests::surroundConfirmsTheDevicesSettings()
{
    ServiceRig rig(Role::Receiver, fastServiceTimings(), fastProtocolTimings(), false);
    auto deviceSide = surround(false, 0);
    deviceSide.mode = 2; // kept by the device: only enable and room size are sent
    rig.headset->setSurround(deviceSide);
    rig.plug();
    HidProtocolService &s = *rig.service;
    QVERIFY(rig.waitLinkUp());
    QSignalSpy ok(&s, &HidProtocolService::surroundSoundSetSucceeded);
    // Attached after link up, so the settings published at that point are not recorded. The last
    // value has to equal the confirmed one.
    QSignalSpy changed(&s, &HidProtocolService::surroundSoundConfigChanged);
    QVERIFY(s.sendSurroundSound(surround(true, 2)));
    QTRY_COMPARE(ok.size(), 1);
    const auto confirmed = ok.first().at(0).value<HeadsetProtocol::SurroundSoundConfig>();
    QCOMPARE(confirmed.mode, quint8(2));
    QCOMPARE(confirmed.enabled, quint8(1));
    QCOMPARE(confirmed.roomSize, quint8(2));
    QTRY_VERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).value<HeadsetProtocol::SurroundSoundConfig>(), confirmed);
}

// Unlike names, EQ settings may be sent while an earlier one is outstanding. Each still gets its
// own outcome, and the order is kept: the gain of 200 from the second call is what the device ends
// up with.
void TestServiceRequests::twoEqSendsTwoOutcomes()
{
    ServiceRig rig(Role::DirectHeadset);
    QVERIFY(rig.waitLinkUp());
    OutcomeLog log(*rig.service);
    QVERIFY(rig.service->sendEqSettings(tenBandEq(100)));
    QVERIFY(rig.service->sendEqSettings(tenBandEq(200)));
    QTRY_COMPARE(log.outcomes(), (QStringList{"eq+", "eq+"}));
    QCOMPARE(rig.headset->eq().gains.first(), qint16(200));
}

// Every accepted request ends in one outcome when the device goes away,
// before the validated state falls; a re-plug validates again.
void TestServiceRequests::unplugFailsEveryPendingRequestOnce()
{
    ServiceRig rig(Role::Receiver);
    HidProtocolService &s = *rig.service;
    QVERIFY(rig.waitLinkUp());
    QTest::qWait(50); // the link-up queries answered
    OutcomeLog log(s);
    // With the device silent no request can finish before the unplug.
    rig.headset->setSilent(true);
    for (Kind k : kAllKinds)
        QVERIFY(send(s, k));
    // A second EQ on top of the six kinds, which gives the seven outcomes expected below.
    QVERIFY(send(s, Kind::Eq));
    QTest::qWait(20);
    rig.unplug();
    QTRY_VERIFY(log.indexOf("validated:0") >= 0);
    QTest::qWait(2 * fastProtocolTimings().responseTimeoutMs); // no late second outcome
    const QStringList outcomes = log.outcomes();
    QCOMPARE(outcomes.size(), 7);
    QCOMPARE(log.with("eq-").size(), 2);
    // Each kind needs an entry and must have none with a plus sign, so a request ended by the
    // unplug is never reported as a success.
    for (Kind k : kAllKinds)
        QVERIFY2(!log.with(info(k).prefix).isEmpty() && log.with(info(k).prefix + "+").isEmpty(),
                 qPrintable(log.events.join(' ')));
    QCOMPARE(log.with("mic-0:protocol validation lost").size(), 1);
    // After the validated state has fallen only link and validation events may follow. A listener
    // that clears its state at that signal thus gets no outcome afterwards.
    const int validatedAt = log.indexOf("validated:0");
    for (int i = validatedAt + 1; i < log.events.size(); ++i)
        QVERIFY2(log.events[i].startsWith("link") || log.events[i].startsWith("validated"), qPrintable(log.events.join(' ')));
    QVERIFY(!send(s, Kind::Tone)); // no device

    // Has to come before the plug: a silent device would not answer the identity queries and could
    // not be validated.
    rig.headset->setSilent(false);
    rig.plug();
    // The log was created after the first validation, so the single entry belongs to the re-plug.
    QTRY_VERIFY(log.with("validated:1").size() == 1);
    QTRY_VERIFY(rig.waitLinkUp());
    QVERIFY(send(s, Kind::Tone));
    QTRY_COMPARE(log.with("tone+").size(), 1);
}

// The link drops while the answer is held back, so the request ends with the drop, and the answer
// arriving afterwards must not produce a second outcome.
void TestServiceRequests::linkDropFailsPendingMicOnce()
{
    ServiceRig rig(Role::Receiver);
    HidProtocolService &s = *rig.service;
    QVERIFY(rig.waitLinkUp());
    OutcomeLog log(s);
    rig.headset->addAnswerFault(Fault::Delay, Command::SetMicDenoising, 1, 150);
    QVERIFY(s.sendMicDenoising(true));
    // Waits until the device has the request; only then is there a delayed answer on its way when
    // the link drops.
    QTRY_COMPARE(rig.received(Command::SetMicDenoising), 1);
    rig.headset->setLinked(false, true);
    QTRY_COMPARE(log.outcomes(), QStringList{"mic-1:headset disconnected"});
    // Twice the 150 ms delay, so the late answer has arrived before the list is compared again.
    QTest::qWait(300); // the late answer
    QCOMPARE(log.outcomes(), QStringList{"mic-1:headset disconnected"});
    QVERIFY(!s.sendMicDenoising(true)); // link down
}

QTEST_GUILESS_MAIN(TestServiceRequests)
#include "tst_ServiceRequests.moc"
