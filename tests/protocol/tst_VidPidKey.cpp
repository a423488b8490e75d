/*
 * Checks that a device path is reduced to a lower-case key of vendor and product id, and that one
 * such key marks the receiver. Each row feeds the same path to both functions. A path without ids
 * gives an empty key and is not a receiver.
 */
#include "protocol/VidPidKey.h"

#include <QTest>

class TestVidPidKey : public QObject
{
    Q_OBJECT
private slots:
    void key_data();
    void key();
};

void TestVidPidKey::key_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("receiver");
    QTest::newRow("receiver on Linux") << "/dev/hidraw3#vid_0124&pid_ef01&mi_03" << "vid_0124&pid_ef01" << true;
    QTest::newRow("upper case") << "/dev/hidraw3#VID_0124&PID_EF01&MI_03" << "vid_0124&pid_ef01" << true;
    QTest::newRow("interface path form") << "\\\\?\\hid#vid_0124&pid_ef01&mi_03#7&2a&0&0000#{guid}"
                                         << "vid_0124&pid_ef01" << true;
    QTest::newRow("direct headset") << "/dev/hidraw0#vid_3654&pid_4a55&mi_03" << "vid_3654&pid_4a55" << false;
    // Same vendor, other product: the key is still extracted, but the receiver match needs both
    // ids.
    QTest::newRow("other product of the vendor") << "/dev/hidraw1#vid_0124&pid_ef02" << "vid_0124&pid_ef02" << false;
    QTest::newRow("bare node") << "/dev/hidraw2" << "" << false;
    QTest::newRow("empty") << "" << "" << false;
}

void TestVidPidKey::key()
{
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(bool, receiver);
    QCOMPARE(normalizeVidPidKey(path), key);
    QCOMPARE(isReceiverDeviceId(path), receiver);
}

QTEST_GUILESS_MAIN(TestVidPidKey)
#include "tst_VidPidKey.moc"
