// The session around the program: the login manager's shutdown lock, taken
// and given back as a stand-in login manager on a private bus sees it, and
// termination signals that reach the event loop instead of ending the process.
#include "platform/LogindShutdownInhibitor.h"
#include "platform/TerminationSignals.h"
#include "simlogin/PrivateBus.h"
#include "simlogin/StandinLoginManager.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <unistd.h>

class TstSessionPlatform : public QObject
{
    Q_OBJECT

private slots:
    void inhibitorTakenAndReleased();
    void hungLoginManagerHoldsNothingAndBlocksNothing();
    void noLoginManagerHoldsNothing();
    void terminationSignalsReachTheLoop_data();
    void terminationSignalsReachTheLoop();
};

void TstSessionPlatform::inhibitorTakenAndReleased()
{
    if (!SimLogin::PrivateBus::installed())
        QSKIP("dbus-daemon is not installed");
    SimLogin::PrivateBus bus;
    QVERIFY(bus.start());
    SimLogin::StandinLoginManager manager;
    QVERIFY(manager.registerOn(bus.address()));
    {
        // Qt keeps a connection under its name until disconnectFromBus. The inner block makes the
        // inhibitor and this copy go away before that call.
        const QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"));
        Platform::LogindShutdownInhibitor inhibitor(client);
        QVERIFY(!inhibitor.isHeld());
        // True means that the request is on its way, not that the lock is held. The answer comes
        // through the event loop, which is why isHeld() is polled further down.
        QVERIFY(inhibitor.acquire(QStringLiteral("Firmware update in progress")));
        QVERIFY(inhibitor.acquire(QStringLiteral("again"))); // asked already: no second lock
        QTRY_VERIFY(inhibitor.isHeld());
        QVERIFY(inhibitor.acquire(QStringLiteral("again"))); // held already
        // Three calls to acquire() have led to one lock, and its reason below is still that of the
        // first call.
        QCOMPARE(manager.locks().size(), 1);
        const SimLogin::StandinLoginManager::Lock lock = manager.locks().first();
        QCOMPARE(lock.what, QStringLiteral("shutdown:sleep"));
        QCOMPARE(lock.mode, QStringLiteral("block"));
        QCOMPARE(lock.who, QStringLiteral("KAVRO"));
        QCOMPARE(lock.why, QStringLiteral("Firmware update in progress"));
        QTest::qWait(50);
        QCOMPARE(manager.heldCount(), 1); // stays taken while the update runs

        inhibitor.release();
        // The inhibitor counts as released at once, while the manager notices a little later, so
        // its count is polled.
        QVERIFY(!inhibitor.isHeld());
        QTRY_COMPARE(manager.heldCount(), 0);

        // Taken again, and given back by the inhibitor going away.
        QVERIFY(inhibitor.acquire(QStringLiteral("second")));
        QTRY_COMPARE(manager.heldCount(), 1);
    }
    QTRY_COMPARE(manager.heldCount(), 0);
    // The manager's list keeps locks that were given back: two were taken in all, though none is
    // held now.
    QCOMPARE(manager.locks().size(), 2);
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
}

void TstSessionPlatform::hungLoginManagerHoldsNothingAndBlocksNothing()
{
    if (!SimLogin::PrivateBus::installed())
        QSKIP("dbus-daemon is not installed");
    SimLogin::PrivateBus bus;
    QVERIFY(bus.start());
    SimLogin::StandinLoginManager manager;
    QVERIFY(manager.registerOn(bus.address()));
    // Set before the request goes out, so the first acquire() meets a manager that stays silent.
    manager.setAnswering(false);
    {
        const QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("hung"));
        Platform::LogindShutdownInhibitor inhibitor(client);
        QElapsedTimer asked;
        asked.start();
        QVERIFY(inhibitor.acquire(QStringLiteral("Firmware update in progress")));
        QVERIFY(asked.elapsed() < 200); // the caller goes on at once
        QTRY_COMPARE(manager.unansweredCount(), 1);
        // Has to be registered before the warning appears, and the test fails if it never does.
        // The wait that follows must therefore outlast the request's time-out.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no shutdown lock from the login manager"));
        QTest::qWait(2300); // the request's own time-out
        QVERIFY(!inhibitor.isHeld());
        // A fresh request once the manager answers again.
        manager.setAnswering(true);
        // The timed-out request must no longer count as pending, or this call would be taken for a
        // repeat and no lock would follow.
        QVERIFY(inhibitor.acquire(QStringLiteral("again")));
        QTRY_VERIFY(inhibitor.isHeld());
    }
    QTRY_COMPARE(manager.heldCount(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("hung"));
}

void TstSessionPlatform::noLoginManagerHoldsNothing()
{
    // A bus without a login manager, and no bus at all.
    if (SimLogin::PrivateBus::installed()) {
        // Needs dbus-daemon, but the part after this block does not, so the test goes on without
        // it instead of skipping.
        SimLogin::PrivateBus bus;
        QVERIFY(bus.start());
        const QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("empty"));
        Platform::LogindShutdownInhibitor inhibitor(client);
        // The result is not checked, since what counts is that nothing is held once there has been
        // time for an answer. The release() below then runs with no lock to give back.
        inhibitor.acquire(QStringLiteral("x"));
        QTest::qWait(100);
        QVERIFY(!inhibitor.isHeld());
        inhibitor.release();
        QDBusConnection::disconnectFromBus(QStringLiteral("empty"));
    }
    const QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                  QStringLiteral("nowhere"));
    Platform::LogindShutdownInhibitor inhibitor(nowhere);
    // Without a connection acquire() says no right away, unlike with the silent manager, where it
    // returned true and the failure came later.
    QVERIFY(!inhibitor.acquire(QStringLiteral("x")));
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

void TstSessionPlatform::terminationSignalsReachTheLoop_data()
{
    // The default action of each of these signals would end the test process.
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TstSessionPlatform::terminationSignalsReachTheLoop()
{
    QFETCH(int, signalNumber);
    // Made anew for each row, so the one from the row before must have given up its place when it
    // was destroyed, or this one would not be active.
    Platform::TerminationSignals signalsIn;
    QVERIFY(signalsIn.isActive());
    Platform::TerminationSignals second; // one per process
    QVERIFY(!second.isActive());
    // The spy has to exist before the signal is raised. wait() counts just what is emitted while
    // it runs, so an emission straight from inside kill() would make it time out; the signal has
    // to come through the event loop.
    QSignalSpy requested(&signalsIn, &Platform::TerminationSignals::terminationRequested);
    QCOMPARE(::kill(::getpid(), signalNumber), 0); // the process lives on
    QVERIFY(requested.wait(3000));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(0).toInt(), signalNumber);
}

QTEST_GUILESS_MAIN(TstSessionPlatform)
#include "tst_SessionPlatform.moc"
