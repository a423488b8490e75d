#include "GuiStallDetector.h"

#include <QTest>
#include <QThread>
#include <QTimer>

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
        QTimer::singleShot(20, [] { QThread::msleep(350); });
        QTest::qWait(500);
        QVERIFY(detector.longestGapMs() >= 350);
        detector.reset();
        QTest::qWait(50);
        QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());
    }
};

QTEST_GUILESS_MAIN(tst_GuiStallDetector)
#include "tst_GuiStallDetector.moc"
