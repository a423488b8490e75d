#include "GuiStallDetector.h"

#include <QTest>
#include <QThread>
#include <QTimer>

#include <time.h>

// The rig's stall detector must see a stall that happens inside the event
// loop, and none while the loop runs freely.
class tst_GuiStallDetector : public QObject
{
    Q_OBJECT
private slots:
    void seesABlockedEventLoop()
    {
        GuiStallDetector detector;
        detector.start();
        QTest::qWait(100);
        QVERIFY2(detector.longestGapMs() < GuiStallDetector::bound(), "an idle loop is no stall");
        // Slept past the bound with room to spare: the report's signal wakes
        // the thread mid-sleep, and the CPU it then waits for is left out.
        QTimer::singleShot(20, [] { QThread::msleep(450); });
        QTest::qWait(600);
        QVERIFY2(detector.longestGapMs() >= 350, qPrintable(QString::number(detector.longestGapMs())));
        detector.reset();
        QTest::qWait(50);
        QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());

        // The test's own work does not count; the program's after it does.
        {
            GuiStallDetector::Pause pause;
            QThread::msleep(350);
        }
        QTest::qWait(50);
        QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());
        QThread::msleep(400);
        QVERIFY2(detector.longestGapMs() >= 300, qPrintable(QString::number(detector.longestGapMs())));
    }

    // Time the thread stands ready while other work holds every CPU is the
    // machine's, not a stall; time it spends on the CPU is.
    void busyWorkCounts()
    {
        GuiStallDetector detector;
        detector.start();
        // 300 ms of this thread's own CPU time, however long the machine
        // makes it wait for a CPU in between.
        const auto cpuMs = [] {
            timespec t {};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
        };
        const qint64 begin = cpuMs();
        volatile unsigned sink = 0;
        while (cpuMs() - begin < 300)
            sink = sink + 1;
        QTest::qWait(20);
        QVERIFY2(detector.longestGapMs() >= 290, qPrintable(QString::number(detector.longestGapMs())));
    }
};

QTEST_GUILESS_MAIN(tst_GuiStallDetector)
#include "tst_GuiStallDetector.moc"
