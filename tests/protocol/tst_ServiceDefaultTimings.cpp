// Each timer of the service once at its real default: start-up probe,
// validation time-out, link query, heartbeat fallback, receiver recheck,
// paced queries and the handler's response time-out.

#include "ServiceRig.h"

#include <QElapsedTimer>

namespace Command = HeadsetProtocol::Command;
using Fault = SimulatedHeadset::FaultKind;

namespace {

// Polls until pred holds; the elapsed time of the clock then, or -1.
template <typename Pred>
qint64 when(const QElapsedTimer &clock, Pred pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (pred())
            return clock.elapsed();
        QTest::qWait(5);
    }
    return -1;
}

int basicInfoQueries(const SimulatedHeadset &headset, quint8 type)
{
    int n = 0;
    for (const auto &m : headset.received())
        n += m.cmd == Command::GetBasicInfo && m.payload.startsWith(char(type)) ? 1 : 0;
    return n;
}

const HidProtocolServiceTimings kDefaults{};

// The constants the service must run with, as fixed numbers: a default
// changed in the timings record fails here.
constexpr int kAutoProbeMs = 1200;
constexpr int kValidationMs = 3000;
constexpr int kLinkQueryMs = 1000;
constexpr int kHeartbeatFallbackMs = 2500;
constexpr int kRecheckMs = 5000;
constexpr int kQuerySpacingMs = 30;
constexpr int kResponseTimeoutMs = 3000;

// Coarse Qt timers may fire up to 5 % early.
constexpr int early(int ms) { return ms * 94 / 100; }

} // namespace

class TestServiceDefaultTimings : public QObject
{
    Q_OBJECT
private slots:
    void realSystemWithoutDevices();
    void probeThenValidationTimeout();
    void linkQueryHeartbeatFallbackAndRecheck();
    void pacedQueriesAndResponseTimeout();
};

// The default set-up is the real system: hidapi over hidraw and the system
// hot-plug source. With no headset attached the probe lists nothing and the
// presence, already false, is not signalled.
void TestServiceDefaultTimings::realSystemWithoutDevices()
{
    QElapsedTimer clock;
    clock.start();
    auto service = std::make_unique<HidProtocolService>();
    QSignalSpy present(service.get(), &HidProtocolService::targetDevicePresentChanged);
    QSignalSpy lines(service.get(), &HidProtocolService::logMessage);
    const auto probed = [&lines] {
        for (const auto &args : lines)
            if (args.at(0).toString().startsWith(QLatin1String("[HID] auto probe: enumerate")))
                return true;
        return false;
    };
    const qint64 at = when(clock, probed, 5000);
    QVERIFY(at >= early(kAutoProbeMs));
    QVERIFY(present.isEmpty());
    QVERIFY(service->currentDeviceId().isEmpty());
    QVERIFY(service->discoveredDevices().isEmpty());
    QVERIFY(!service->sendFactoryReset());
    service.reset();
}

void TestServiceDefaultTimings::probeThenValidationTimeout()
{
    QElapsedTimer clock;
    clock.start();
    ServiceRig rig(Role::Receiver, kDefaults, HeadsetProtocol::ProtocolTimings{}, false);
    rig.headset->setSilent(true);
    rig.plug(); // before the probe: found by the probe's own enumeration
    HidProtocolService &s = *rig.service;
    QSignalSpy present(&s, &HidProtocolService::targetDevicePresentChanged);
    QSignalSpy failed(&s, &HidProtocolService::protocolValidationFailed);

    const qint64 found = when(clock, [&] { return !present.isEmpty(); }, 5000);
    QVERIFY2(found >= early(kAutoProbeMs) && found < kAutoProbeMs + 1000,
             qPrintable(QString::number(found)));
    const qint64 primed = when(clock, [&] { return rig.device->writtenReports().size() >= 2; }, 2000);
    QVERIFY(primed >= 0);
    const qint64 timedOut = when(clock, [&] { return !failed.isEmpty(); }, 6000);
    QVERIFY(timedOut >= 0);
    QCOMPARE(failed.first().at(1).value<HidProtocolService::ProtocolValidationFailureReason>(),
             HidProtocolService::ValidationTimeout);
    // The time-out starts in the same pass that reports the device present; the
    // identity writes reach the device only tens of milliseconds later.
    const qint64 took = timedOut - found;
    QVERIFY2(took >= early(kValidationMs) && took < kValidationMs + 800,
             qPrintable(QString::number(took)));
}

// A receiver whose first link answer is lost: the link query goes out at
// 1000 ms, the heartbeat starts by the 2500 ms fallback (no packet arrives),
// and the recheck asks again at 5000 ms.
void TestServiceDefaultTimings::linkQueryHeartbeatFallbackAndRecheck()
{
    ServiceRig rig(Role::Receiver, kDefaults, HeadsetProtocol::ProtocolTimings{});
    HidProtocolService &s = *rig.service;
    QSignalSpy &link = *rig.link;
    QElapsedTimer clock; // from the pass
    connect(&s, &HidProtocolService::protocolValidatedChanged, this, [&](bool v) {
        if (v) {
            clock.start();
            rig.headset->addAnswerFault(Fault::Drop, Command::GetBasicInfo, 1);
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(clock.isValid(), 5000);

    const qint64 query = when(clock, [&] { return basicInfoQueries(*rig.headset, 0x09) >= 1; }, 3000);
    QVERIFY2(query >= early(kLinkQueryMs) && query < kLinkQueryMs + 500,
             qPrintable(QString::number(query)));
    const qint64 beat = when(clock, [&] { return rig.headset->heartbeatCount() >= 1; }, 6000);
    QVERIFY2(beat >= early(kHeartbeatFallbackMs), qPrintable(QString::number(beat)));
    QVERIFY(link.isEmpty()); // the link is not known yet
    const qint64 recheck = when(clock, [&] { return basicInfoQueries(*rig.headset, 0x09) >= 2; }, 8000);
    QVERIFY2(recheck >= early(kRecheckMs) && recheck < kRecheckMs + 800,
             qPrintable(QString::number(recheck)));
    QTRY_COMPARE(link.size(), 1);
    QCOMPARE(link.first().at(0).toBool(), true);
}

void TestServiceDefaultTimings::pacedQueriesAndResponseTimeout()
{
    auto timings = kDefaults;
    timings.autoProbeDelayMs = 20;
    timings.linkAutoReportWaitMs = 20;
    ServiceRig rig(Role::DirectHeadset, timings, HeadsetProtocol::ProtocolTimings{});
    HidProtocolService &s = *rig.service;
    QVERIFY(rig.waitLinkUp());
    QTest::qWait(100);

    // Four types 30 ms apart, in their order.
    const int before = int(rig.headset->received().size());
    QElapsedTimer clock;
    clock.start();
    s.queryBasicInfoTypes(QByteArray::fromHex("04050607"));
    const auto queried = [&] {
        QByteArray types;
        const auto all = rig.headset->received();
        for (qsizetype i = before; i < all.size(); ++i)
            if (all[i].cmd == Command::GetBasicInfo)
                types += all[i].payload.left(1);
        return types;
    };
    const qint64 first = when(clock, [&] { return queried().size() >= 1; }, 1000);
    const qint64 last = when(clock, [&] { return queried().size() >= 4; }, 2000);
    QCOMPARE(queried(), QByteArray::fromHex("04050607"));
    QVERIFY2(last - first >= 3 * kQuerySpacingMs - 15, qPrintable(QString::number(last - first)));

    // The handler's own 3000 ms response time-out ends a lost answer.
    QSignalSpy failed(&s, &HidProtocolService::toneVolumeSetFailed);
    rig.headset->addAnswerFault(Fault::Drop, Command::SetToneVolume);
    clock.restart();
    QVERIFY(s.sendSetToneVolume(3));
    const qint64 timedOut = when(clock, [&] { return !failed.isEmpty(); }, 6000);
    const int responseTimeout = kResponseTimeoutMs;
    QVERIFY2(timedOut >= early(responseTimeout) && timedOut < responseTimeout + 1500,
             qPrintable(QString::number(timedOut)));
}

QTEST_GUILESS_MAIN(TestServiceDefaultTimings)
#include "tst_ServiceDefaultTimings.moc"
