/*
 * Sends one request through the HID transport to a simulated headset and parses the answer, once
 * for each role. The device and the manager meet on one simulated bus: discovery yields the path,
 * the transport connects to it, and the answer comes back through the transport's signal. The
 * device has to be on the bus before the filters are added, and the signal connected before the
 * request is sent.
 */
#include "hid/HidManager.h"
#include "hid/QtDeviceDiscoveryAdapter.h"
#include "hid/QtHidTransportAdapter.h"

#include "protocol/Frame.h"
#include "protocol/ProtocolTypes.h"
#include "simheadset/SimulatedHeadset.h"
#include "simhid/SimHeadsetBehaviour.h"
#include "simhid/SimHidBackend.h"
#include "simhid/SimHidPlatform.h"

#include <QTest>

using SimHeadset::SimulatedHeadset;
// Lets the role be stored in and fetched from the test data table.
Q_DECLARE_METATYPE(SimulatedHeadset::Role)

// The HID layer carrying real frames to the simulated headset and back, as
// the protocol service will use it.
class TestHidSimHeadset : public QObject
{
    Q_OBJECT
private slots:
    void requestAndAnswer_data();
    void requestAndAnswer();
};

void TestHidSimHeadset::requestAndAnswer_data()
{
    QTest::addColumn<SimulatedHeadset::Role>("role");
    QTest::newRow("direct headset") << SimulatedHeadset::Role::DirectHeadset;
    QTest::newRow("receiver") << SimulatedHeadset::Role::Receiver;
}

void TestHidSimHeadset::requestAndAnswer()
{
    QFETCH(SimulatedHeadset::Role, role);
    SimulatedHeadset headset(role);
    auto bus = std::make_shared<SimHid::SimHidBackend>();
    // Declared before the two adapters, which keep a pointer to it, so it is destroyed after them.
    HidManager manager(nullptr, SimHid::fastHidConfig(), SimHid::simHidPlatform(bus));
    HeadsetProtocol::QtHidTransportAdapter transport(&manager);
    HeadsetProtocol::QtDeviceDiscoveryAdapter discovery(&manager);
    auto device = SimHid::SimHeadsetBehaviour::plug(*bus, headset); // before the filter's first scan
    // The filters the service registers find the interface the role presents.
    discovery.addTargetDevice(SimHid::headsetFilter());
    discovery.addTargetDevice(SimHid::receiverFilter());
    const auto list = discovery.enumerateDevices();
    // Both filters are registered, but only the interface of the role under test may match;
    // list[0] below relies on this.
    QCOMPARE(list.size(), 1);
    QVERIFY(transport.connectDevice(list[0].path).success);

    QList<QByteArray> reports;
    connect(&transport, &HeadsetProtocol::IHidTransport::dataReceived, this,
            [&](const QString &, const QByteArray &data) { reports << data; });
    const auto frames = HeadsetProtocol::splitIntoFrames(HeadsetProtocol::Command::GetBasicInfo,
                                                         quint8(HeadsetProtocol::CommandType::Request), 3,
                                                         QByteArray(1, char(0xFF)), false, {}, {});
    // The single payload byte needs no splitting, so sending frames[0] sends the whole request.
    QCOMPARE(frames.size(), 1);
    transport.sendData(QStringLiteral("basic-info"), frames[0]);
    QTRY_VERIFY(!reports.isEmpty());

    QCOMPARE(headset.wrongReportIdCount(), 0); // 2 before the receiver's frames, 0 before the headset's
    QCOMPARE(headset.receivedCommands(), QList<quint16>{HeadsetProtocol::Command::GetBasicInfo});
    QByteArray frame = reports[0];
    // The receiver's reports arrive with the report id 0x02 still in front. It must be cut off, as
    // the frame proper starts after it.
    if (role == SimulatedHeadset::Role::Receiver) {
        QCOMPARE(frame.at(0), char(0x02));
        frame.remove(0, 1);
    }
    const auto parsed = HeadsetProtocol::parseFrame(frame, false, {}, {});
    QVERIFY(parsed.valid);
    QCOMPARE(parsed.cmd, HeadsetProtocol::Command::GetBasicInfo);
    QCOMPARE(parsed.type, quint8(HeadsetProtocol::CommandType::Response));
    // The answer has to carry the sequence number the request was built with.
    QCOMPARE(parsed.seq, quint8(3));
    Q_UNUSED(device);
}

QTEST_GUILESS_MAIN(TestHidSimHeadset)
#include "tst_HidSimHeadset.moc"
