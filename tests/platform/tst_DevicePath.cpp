/*
 * Checks the device path helpers and the clocks. A published path is built from a device node and
 * its ids, then taken apart again, so building, opening and parsing are tested against each other;
 * a separate table feeds the parser paths of other shapes. The clock test stands apart from these.
 */
#include "platform/DevicePath.h"
#include "platform/MonotonicClock.h"

#include <QTest>

class TestDevicePath : public QObject
{
    Q_OBJECT
private slots:
    void publishedForm_data();
    void publishedForm();
    void parse_data();
    void parse();
    void manualClockMovesOnlyWhenTold();
};

void TestDevicePath::publishedForm_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("iface");
    QTest::addColumn<QString>("expected");
    // Ids come out as four lower-case hex digits and the interface as two, so 0xEF01 becomes ef01
    // and interface 3 becomes mi_03.
    QTest::newRow("receiver") << "/dev/hidraw3" << 0x0124 << 0xEF01 << 3
                              << "/dev/hidraw3#vid_0124&pid_ef01&mi_03";
    QTest::newRow("headset") << "/dev/hidraw0" << 0x3654 << 0x4A55 << 0
                             << "/dev/hidraw0#vid_3654&pid_4a55&mi_00";
    // An interface of -1 means none: the mi part is left out, and parsing must give -1 back.
    QTest::newRow("no interface") << "/dev/hidraw1" << 0x1 << 0x2 << -1
                                  << "/dev/hidraw1#vid_0001&pid_0002";
}

void TestDevicePath::publishedForm()
{
    QFETCH(QString, node);
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(int, iface);
    QFETCH(QString, expected);
    const std::string path = Platform::makeHidDevicePath(node.toStdString(), vid, pid, iface);
    QCOMPARE(QString::fromStdString(path), expected);
    QCOMPARE(QString::fromStdString(Platform::hidOpenPath(path)), node);
    const auto ids = Platform::parseHidPathIds(path);
    QVERIFY(ids.has_value());
    QCOMPARE(int(ids->vendorId), vid);
    QCOMPARE(int(ids->productId), pid);
    QCOMPARE(ids->interfaceNumber, iface);
}

void TestDevicePath::parse_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::newRow("windows upper case") << R"(\\?\HID#VID_0124&PID_EF01&MI_03#7&1&0000)" << true << 0x0124 << 0xEF01;
    QTest::newRow("no ids") << "/dev/hidraw0" << false << 0 << 0;
    QTest::newRow("short hex") << "#vid_12&pid_34" << false << 0 << 0;
    QTest::newRow("truncated") << "#vid_0124&pid_ef" << false << 0 << 0;
    // The first vid_ is followed by letters that are not hex digits, so the search has to go on to
    // the later match and find 1 and 2.
    QTest::newRow("second match wins") << "vid_zzzz#vid_0001&pid_0002" << true << 1 << 2;
}

void TestDevicePath::parse()
{
    QFETCH(QString, path);
    QFETCH(bool, found);
    const auto ids = Platform::parseHidPathIds(path.toStdString());
    QCOMPARE(ids.has_value(), found);
    if (found) {
        QFETCH(int, vid);
        QFETCH(int, pid);
        QCOMPARE(int(ids->vendorId), vid);
        QCOMPARE(int(ids->productId), pid);
    }
}

void TestDevicePath::manualClockMovesOnlyWhenTold()
{
    Platform::ManualClock clock;
    const auto start = clock.nowMs();
    QCOMPARE(clock.nowMs(), start);
    clock.advanceMs(5000);
    QCOMPARE(clock.nowMs(), start + 5000);
    const auto &sys = Platform::MonotonicClock::system();
    const auto a = sys.now();
    // Two readings may fall on the same tick, so the clock is only required not to run backwards.
    QVERIFY(sys.now() >= a);
}

QTEST_APPLESS_MAIN(TestDevicePath)
#include "tst_DevicePath.moc"
