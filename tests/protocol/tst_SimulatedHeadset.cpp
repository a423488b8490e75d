/*
 * Drives a simulated headset through its report interface and checks what it sends back. request()
 * builds frames with the protocol codec and the tests hand them to writeReport(); a Collector,
 * attached before the first write, stores each report and turns it back into a parsed frame. The
 * tests compare those frames with the simulator's own state. The identity test runs in both roles,
 * the others as a receiver, whose reports carry a leading report id.
 */
#include "simheadset/SimulatedHeadset.h"

#include "protocol/DeviceInfo.h"
#include "protocol/Frame.h"

#include <QTest>

using namespace HeadsetProtocol;
using SimHeadset::SimulatedHeadset;

namespace {

// Host side written straight on the codec: one report per frame.
QByteArray request(const SimulatedHeadset &sim, quint16 cmd, quint8 seq, const QByteArray &payload)
{
    // Each frame gets its own report id byte in front, so a payload of two frames gives two ids,
    // and a caller can cut the result between reports.
    QByteArray out;
    for (const QByteArray &frame : splitIntoFrames(cmd, 1, seq, payload, false, {}, {}, sim.payloadPerFrame()))
        out += char(sim.expectedReportId()) + frame;
    return out;
}

struct Collector
{
    QList<QByteArray> reports;
    void attach(SimulatedHeadset &sim)
    {
        // The sink keeps this object's address, so the collector must stay in place for as long as
        // the simulator sends.
        sim.setReportSink([this](const QByteArray &r) { reports << r; });
    }
    // Frames of the reports, report id and padding removed.
    QList<ParsedFrame> frames(const SimulatedHeadset &sim) const
    {
        QList<ParsedFrame> out;
        for (QByteArray r : reports) {
            // Only receiver reports start with a report id. Removing it puts the sync byte at
            // index 0 in both roles, which the offsets below rely on.
            if (sim.role() == SimulatedHeadset::Role::Receiver)
                r.remove(0, 1);
            // Bytes 7 and 8 hold the payload length, low byte first. The whole frame is 11 bytes
            // longer, so a length of 3 keeps 14 bytes and drops the padding.
            const int length = quint8(r[7]) | (quint8(r[8]) << 8);
            out << parseFrame(r.left(length + 11), false, {}, {});
        }
        return out;
    }
};

} // namespace

class TestSimulatedHeadset : public QObject
{
    Q_OBJECT
private slots:
    void reportShapeAndIdentity_data();
    void reportShapeAndIdentity();
    void multiFrameRequestIsReassembled();
    void wrongReportIdIsIgnored();
    void unlinkedReceiverRefusesHeadsetSettings();
};

void TestSimulatedHeadset::reportShapeAndIdentity_data()
{
    QTest::addColumn<int>("role");
    QTest::newRow("direct") << int(SimulatedHeadset::Role::DirectHeadset);
    QTest::newRow("receiver") << int(SimulatedHeadset::Role::Receiver);
}

void TestSimulatedHeadset::reportShapeAndIdentity()
{
    QFETCH(int, role);
    SimulatedHeadset sim{SimulatedHeadset::Role(role)};
    Collector c;
    c.attach(sim);
    // 0x00 padding after the frame, as a fixed-size output report carries.
    sim.writeReport(request(sim, Command::GetBasicInfo, 6, QByteArray::fromHex("FF00")) + QByteArray(20, '\0'));
    QCOMPARE(c.reports.size(), 1);
    const QByteArray report = c.reports.first();
    QCOMPARE(report.size(), SimulatedHeadset::kReportSize);
    QCOMPARE(quint8(report[0]), sim.role() == SimulatedHeadset::Role::Receiver ? quint8(0x02) : kSyncByte);
    const ParsedFrame f = c.frames(sim).first();
    QVERIFY(f.valid);
    QCOMPARE(int(f.seq), 6);
    QCOMPARE(int(f.type), int(CommandType::Response));
    TlvMessage m(f.payload);
    QVERIFY(m.parse());
    const auto info = DeviceInfo::fromTlv(m);
    QVERIFY(info->deviceIdInfo);
    QCOMPARE(info->deviceIdInfo->cid, kCompanyIdentifier);
    QCOMPARE(info->deviceIdInfo->pid, sim.model());
}

void TestSimulatedHeadset::multiFrameRequestIsReassembled()
{
    SimulatedHeadset sim{SimulatedHeadset::Role::Receiver};
    Collector c;
    c.attach(sim);
    EQData eq = sim.eq();
    eq.index = 120;
    eq.gains[0] = -600;
    const QByteArray req = request(sim, Command::SetEqData, 2, eq.toTlv());
    // 87 bytes at 52 per frame: two reports, written one at a time.
    const qsizetype cut = 1 + 11 + 52;
    // The cut at 64 ends the first report; the second write carries the remaining 35 payload
    // bytes.
    sim.writeReport(req.left(cut));
    QVERIFY(c.reports.isEmpty());
    sim.writeReport(req.mid(cut));
    QCOMPARE(sim.eq(), eq);
    QCOMPARE(c.reports.size(), 2); // the echoed curve needs two frames too
    QCOMPARE(sim.receivedCommands(), QList<quint16>{Command::SetEqData});
}

void TestSimulatedHeadset::wrongReportIdIsIgnored()
{
    SimulatedHeadset sim{SimulatedHeadset::Role::Receiver};
    Collector c;
    c.attach(sim);
    QByteArray req = request(sim, Command::GetBasicInfo, 0, QByteArray::fromHex("0100"));
    // The frame itself stays valid, so only the id can be the reason for the silence.
    req[0] = 0x00;
    sim.writeReport(req);
    QVERIFY(c.reports.isEmpty());
    QCOMPARE(sim.wrongReportIdCount(), 1);
}

void TestSimulatedHeadset::unlinkedReceiverRefusesHeadsetSettings()
{
    SimulatedHeadset sim{SimulatedHeadset::Role::Receiver};
    Collector c;
    c.attach(sim);
    sim.setLinked(false);
    QCOMPARE(c.reports.size(), 1); // link notification
    sim.writeReport(request(sim, Command::SetToneVolume, 1, QByteArray(1, 3)));
    // The notification was collected before the request was written, so it comes first and the
    // refusal second.
    const auto frames = c.frames(sim);
    QCOMPARE(frames.size(), 2);
    QCOMPARE(int(frames[0].cmd), int(Command::DeviceNotify));
    QCOMPARE(frames[0].payload, QByteArray::fromHex("040101"));
    QCOMPARE(frames[1].payload, QByteArray::fromHex("01"));
    // Unchanged: the refused request asked for 3.
    QCOMPARE(int(sim.toneVolume()), 4);
}

QTEST_GUILESS_MAIN(TestSimulatedHeadset)
#include "tst_SimulatedHeadset.moc"
