// 1,000 mixed requests against the simulated receiver with random answer
// delays and 5 % lost answers: one outcome each, nothing left pending, no
// growth of memory.

#include "ServiceRig.h"

#include <QElapsedTimer>
#include <QFile>

#include <random>

namespace Command = HeadsetProtocol::Command;
using Fault = SimulatedHeadset::FaultKind;

namespace {

// The second field of statm is the number of resident pages, and the factor 4 turns pages of 4 KiB
// into kilobytes. Without a readable file the result is 0.
long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

// The index is shared: kCommands, the counters, the connections and the send lambda all use 0 for
// EQ, 1 surround, 2 tone, 3 name, 4 reset and 5 noise reduction. Reordering one means reordering
// all.
constexpr int kKinds = 6;
constexpr quint16 kCommands[kKinds] = {Command::SetEqData, Command::SetSurroundSound, Command::SetToneVolume,
                                       Command::SetBluetoothName, Command::FactoryReset, Command::SetMicDenoising};

} // namespace

class TestServiceStress : public QObject
{
    Q_OBJECT
private slots:
    void thousandMixedRequests();
};

// For each kind the test counts accepted requests and outcomes; the difference is what is
// outstanding. It decides when the next request may go out and must be zero at the end.
void TestServiceStress::thousandMixedRequests()
{
    constexpr int kRequests = 1000;
    auto protocol = fastProtocolTimings();
    // Well above the longest random delay of 15 ms, so a delayed answer still counts, yet short
    // enough that a lost one soon frees its kind.
    protocol.responseTimeoutMs = 150;
    protocol.cleanupIntervalMs = 25;
    ServiceRig rig(Role::Receiver, fastServiceTimings(), protocol);
    HidProtocolService &s = *rig.service;
    QVERIFY(rig.waitLinkUp());
    QTest::qWait(50);

    int outcomes[kKinds] = {};
    int accepted[kKinds] = {};
    int extra = 0; // an outcome with nothing of its kind outstanding
    // Looks for surplus outcomes as they arrive: with 4 accepted and 4 ended, a fifth is counted
    // as extra. The counter accepted is raised only after send returns, so an outcome signalled
    // from within the call would also count.
    const auto outcome = [&](int k) {
        if (outcomes[k] >= accepted[k])
            ++extra;
        ++outcomes[k];
    };
    // Success and failure feed the same counter, since the test asks only that each request ends
    // once.
    connect(&s, &HidProtocolService::eqSendSucceeded, this, [&] { outcome(0); });
    connect(&s, &HidProtocolService::eqSendFailed, this, [&] { outcome(0); });
    connect(&s, &HidProtocolService::surroundSoundSetSucceeded, this, [&] { outcome(1); });
    connect(&s, &HidProtocolService::surroundSoundSetFailed, this, [&] { outcome(1); });
    connect(&s, &HidProtocolService::toneVolumeSetSucceeded, this, [&] { outcome(2); });
    connect(&s, &HidProtocolService::toneVolumeSetFailed, this, [&] { outcome(2); });
    connect(&s, &HidProtocolService::deviceNameSetSucceeded, this, [&] { outcome(3); });
    connect(&s, &HidProtocolService::deviceNameSetFailed, this, [&] { outcome(3); });
    connect(&s, &HidProtocolService::factoryResetSucceeded, this, [&] { outcome(4); });
    connect(&s, &HidProtocolService::factoryResetFailed, this, [&] { outcome(4); });
    connect(&s, &HidProtocolService::micDenoisingSetSucceeded, this, [&] { outcome(5); });
    connect(&s, &HidProtocolService::micDenoisingSetFailed, this, [&] { outcome(5); });

    // The fixed seed repeats the engine's numbers, but how many are drawn depends on which kinds
    // are idle, so the mix still varies with timing.
    std::mt19937 rng(20261221);
    std::uniform_int_distribution<int> pickKind(0, kKinds - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> delayMs(0, 15);
    // All values stay within the accepted ranges for any n: gains from -500 to 450, room sizes 0
    // to 2, tone levels 1 to 7. A refusal therefore cannot be due to the arguments.
    const auto send = [&](int k, int n) {
        switch (k) {
        case 0: return s.sendEqSettings(tenBandEq(qint16((n % 20) * 50 - 500)));
        case 1: return s.sendSurroundSound(surround(n % 2 == 0, quint8(n % 3)));
        case 2: return s.sendSetToneVolume(1 + n % 7);
        case 3: return s.sendDeviceName(QStringLiteral("Headset %1").arg(n));
        case 4: return s.sendFactoryReset();
        default: return s.sendMicDenoising(n % 2 == 0);
        }
    };

    int total = 0;
    long rssAtWarmUp = 0;
    QElapsedTimer clock;
    clock.start();
    // The time limit ends a run in which requests stop finishing; the check of total after the
    // loop then fails.
    while (total < kRequests && clock.elapsed() < 60000) {
        const int k = pickKind(rng);
        // EQ may have up to three outstanding, every other kind one. A kind that is not idle is
        // skipped and a new one drawn.
        const bool idle = k == 0 ? accepted[0] - outcomes[0] < 3 : accepted[k] == outcomes[k];
        if (idle) {
            // The fault is armed just before the request it is meant for,
            // while nothing of its kind is outstanding, so it meets that
            // request's answer.
            const bool lose = percent(rng) < 5;
            // An EQ sent on top of another gets no fault, because the fault could meet the earlier
            // answer.
            if (accepted[k] == outcomes[k]) {
                if (lose)
                    rig.headset->addAnswerFault(Fault::Drop, kCommands[k]);
                else
                    rig.headset->addAnswerFault(Fault::Delay, kCommands[k], 1, delayMs(rng));
            }
            QVERIFY2(send(k, total), qPrintable(QStringLiteral("kind %1 refused while idle").arg(k)));
            ++accepted[k];
            ++total;
            // The first 200 requests fill caches and buffers, so the baseline is taken after them.
            if (total == 200)
                rssAtWarmUp = residentKb();
        }
        // Delivers the outcome signals. Without it the counters would stand still and no kind
        // would become idle again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    QCOMPARE(total, kRequests);

    // Compares kind by kind, so that a surplus in one cannot hide a missing outcome in another.
    const auto settled = [&] {
        for (int k = 0; k < kKinds; ++k)
            if (outcomes[k] != accepted[k])
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
    QTest::qWait(2 * protocol.responseTimeoutMs); // nothing arrives late
    QCOMPARE(extra, 0);
    QVERIFY(settled());

    // The service's counts may match while the handler still holds something, so its in-flight,
    // queued and reassembly counts are checked as well.
    const auto *handler = s.protocolHandler();
    QTRY_COMPARE(handler->inFlightCount(), 0);
    QCOMPARE(handler->queuedCount(), 0);
    QCOMPARE(handler->reassemblyCount(), 0);
    for (int k = 0; k < kKinds; ++k)
        QVERIFY(send(k, 0)); // every kind is idle again

    // The growth may be negative if memory was given back, which passes; the limit is 4096 kB over
    // the remaining 800 requests and the closing checks.
    const long growth = residentKb() - rssAtWarmUp;
    qInfo("requests=%d in %lld ms, resident growth after warm-up %ld kB", total, clock.elapsed(), growth);
    QVERIFY2(growth < 4096, qPrintable(QString::number(growth)));
}

QTEST_GUILESS_MAIN(TestServiceStress)
#include "tst_ServiceStress.moc"
