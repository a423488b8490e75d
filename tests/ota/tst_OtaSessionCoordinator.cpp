// The exclusive update session on the real HID protocol service over the
// simulated HID bus: delayed phases, overtaken phases that never run, and
// the link handed back at the end.
#include "ServiceRig.h"

#include "ota/session/OtaSessionCoordinator.h"

#include <QtTest>

using namespace OtaModule;

namespace {

OtaTimings timings(int first, int next)
{
    OtaTimings t;
    t.firstPhaseDelayMs = first;
    t.nextPhaseDelayMs = next;
    return t;
}

} // namespace

class TstOtaSessionCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_rig = std::make_unique<ServiceRig>(Role::Receiver);
        QVERIFY(m_rig->waitLinkUp());
    }
    void cleanup() { m_rig.reset(); }

    void nothingWithoutServiceOrPhase();
    void newerBeginOvertakesAnArmedPhase();
    void pausesAreNeverCutShort();
    void cancelKeepsTheSessionExclusive();
    void endDropsThePhaseAndHandsTheLinkBack();
    void displayName();

private:
    std::unique_ptr<ServiceRig> m_rig;
};

void TstOtaSessionCoordinator::nothingWithoutServiceOrPhase()
{
    OtaSessionCoordinator c(m_rig->service.get());
    c.beginOtaPhase({});
    QVERIFY(!m_rig->service->isExclusiveOtaSessionActive());
    QCOMPARE(c.phaseCount(), 0);

    OtaSessionCoordinator orphan(nullptr);
    bool ran = false;
    orphan.beginOtaPhase([&] { ran = true; });
    orphan.suspendAutoReconnect();
    orphan.endOtaSession();
    QTest::qWait(50);
    QVERIFY(!ran);
    QVERIFY(!orphan.isPhaseArmed());
}

void TstOtaSessionCoordinator::newerBeginOvertakesAnArmedPhase()
{
    OtaSessionCoordinator c(m_rig->service.get());
    c.setTimings(timings(5000, 60));
    QStringList ran;
    c.beginOtaPhase([&] { ran << "first"; });
    QVERIFY(m_rig->service->isExclusiveOtaSessionActive());
    QTRY_VERIFY(!m_rig->link->last().at(0).toBool()); // the link is reported down
    QTest::qWait(100);
    QElapsedTimer since;
    since.start();
    c.beginOtaPhase([&] { ran << "second"; });
    QTRY_COMPARE(ran, QStringList{"second"});
    QVERIFY(since.elapsed() >= 60); // the later delay, not the first one
    QCOMPARE(c.phaseCount(), 2);
    QTest::qWait(100);
    QCOMPARE(ran, QStringList{"second"});
}

// Each phase waits its whole pause, measured when the phase runs: the
// headset may not be ready a moment sooner.
void TstOtaSessionCoordinator::pausesAreNeverCutShort()
{
    OtaSessionCoordinator c(m_rig->service.get());
    constexpr int kPauseMs = 200;
    c.setTimings(timings(kPauseMs, kPauseMs));
    for (int phase = 0; phase < 6; ++phase) {
        QElapsedTimer since;
        qint64 ranAfter = -1;
        since.start();
        c.beginOtaPhase([&] { ranAfter = since.elapsed(); });
        QTRY_VERIFY(ranAfter >= 0);
        QVERIFY2(ranAfter >= kPauseMs, qPrintable(QStringLiteral("phase %1 ran after %2 ms").arg(phase).arg(ranAfter)));
    }
    c.endOtaSession();
}

void TstOtaSessionCoordinator::cancelKeepsTheSessionExclusive()
{
    OtaSessionCoordinator c(m_rig->service.get());
    c.setTimings(timings(80, 40));
    bool ran = false;
    c.beginOtaPhase([&] { ran = true; });
    c.cancelPendingPhase();
    QTest::qWait(200);
    QVERIFY(!ran);
    QVERIFY(m_rig->service->isExclusiveOtaSessionActive());
    c.endOtaSession();
    QVERIFY(!m_rig->service->isExclusiveOtaSessionActive());
}

void TstOtaSessionCoordinator::endDropsThePhaseAndHandsTheLinkBack()
{
    OtaSessionCoordinator c(m_rig->service.get());
    c.setTimings(timings(80, 40));
    c.suspendAutoReconnect();
    bool ran = false;
    c.beginOtaPhase([&] { ran = true; });
    c.endOtaSession();
    QTest::qWait(200);
    QVERIFY(!ran);
    QVERIFY(!m_rig->service->isExclusiveOtaSessionActive());
    QCOMPARE(c.phaseCount(), 0);
    QVERIFY(m_rig->waitLinkUp(8000)); // auto-reconnect resumed and the device listed: it reconnects

    // The next session waits the first delay again.
    QElapsedTimer since;
    since.start();
    c.setTimings(timings(120, 10));
    c.beginOtaPhase([&] { ran = true; });
    QTRY_VERIFY(ran);
    QVERIFY(since.elapsed() >= 120);
    c.endOtaSession();
}

void TstOtaSessionCoordinator::displayName()
{
    OtaSessionCoordinator c(nullptr);
    QCOMPARE(c.displayName(), QString("OTA"));
    c.setDisplayName("  ManualOTA ");
    QCOMPARE(c.displayName(), QString("ManualOTA"));
    c.setDisplayName("   ");
    QCOMPARE(c.displayName(), QString("OTA"));
}

QTEST_GUILESS_MAIN(TstOtaSessionCoordinator)
#include "tst_OtaSessionCoordinator.moc"
