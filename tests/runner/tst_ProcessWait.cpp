#include "platform/ProcessWait.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <climits>

using Platform::ProcessWaitMethod;
using Platform::ProcessWaitStatus;

Q_DECLARE_METATYPE(Platform::ProcessWaitMethod)

class TestProcessWait : public QObject
{
    Q_OBJECT
private slots:
    void waits_data();
    void waits();
};

void TestProcessWait::waits_data()
{
    QTest::addColumn<ProcessWaitMethod>("method");
    QTest::newRow("pidfd") << ProcessWaitMethod::Automatic;
    QTest::newRow("polling") << ProcessWaitMethod::Polling;
}

void TestProcessWait::waits()
{
    QFETCH(ProcessWaitMethod, method);

    // A running process outlasts a short wait.
    QProcess longRunning;
    longRunning.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(longRunning.waitForStarted());
    auto r = Platform::waitForProcessExit(longRunning.processId(), 150, method);
    QCOMPARE(r.status, ProcessWaitStatus::TimedOut);
    longRunning.kill();
    longRunning.waitForFinished();

    // One that ends during the wait is seen as ended, although nobody has
    // reaped it yet (it is a zombie of this process until waitForFinished).
    QProcess shortLived;
    shortLived.start(QStringLiteral("sleep"), {QStringLiteral("0.2")});
    QVERIFY(shortLived.waitForStarted());
    const qint64 pid = shortLived.processId();
    QElapsedTimer t;
    t.start();
    r = Platform::waitForProcessExit(pid, 10000, method);
    QCOMPARE(r.status, ProcessWaitStatus::Ended);
    QVERIFY(t.elapsed() < 9000);
    QVERIFY(shortLived.waitForFinished());

    // Once reaped the pid names nothing: ended at once.
    r = Platform::waitForProcessExit(pid, 10000, method);
    QCOMPARE(r.status, ProcessWaitStatus::Ended);

    for (qint64 none : {qint64(0), qint64(-4), qint64(INT_MAX) + 1, qint64(4294967295LL)}) {
        r = Platform::waitForProcessExit(none, 10000, method);
        QCOMPARE(r.status, ProcessWaitStatus::Ended);
    }
}

QTEST_GUILESS_MAIN(TestProcessWait)
#include "tst_ProcessWait.moc"
