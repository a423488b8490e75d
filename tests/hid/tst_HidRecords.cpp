/*
 * Checks the value handling of the HID layer: report lengths worked out from a configuration, the
 * conversion of device records into discovery records, and the effect of filters on a scan. The
 * scan tests build a fresh simulated bus of five interfaces for every data row. One table checks
 * which interfaces come back, the other which vendor and product the scanner passes to the
 * backend's enumeration.
 */
#include "hid/DiscoveryDeviceInfo.h"
#include "hid/HidConfig.h"
#include "hid/HidDeviceScanner.h"
#include "hid/TargetDeviceFilter.h"
#include "platform/DevicePath.h"

#include "simhid/SimHidBackend.h"
#include "simhid/SimHidPlatform.h"

#include <QTest>

using HIDTypes::TargetDeviceFilter;
using EnumCalls = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
// The macro takes one argument, and the commas in the full type would split it, hence the alias.
// The declaration lets the type be used as a test data column.
Q_DECLARE_METATYPE(EnumCalls)

class TestHidRecords : public QObject
{
    Q_OBJECT
private slots:
    void reportLengths_data();
    void reportLengths();
    void discoveryConversionNarrowsState();
    void scanSelectsByFilters_data();
    void scanSelectsByFilters();
    void scanNarrowsEnumeration_data();
    void scanNarrowsEnumeration();
};

// The write length follows the output length if that is usable, and otherwise the read length. The
// payload limit is the write length, less one byte when a report id is put in front: 65 gives 64.
void TestHidRecords::reportLengths_data()
{
    QTest::addColumn<int>("maxReport");
    QTest::addColumn<int>("outputReport");
    QTest::addColumn<bool>("prepend");
    QTest::addColumn<int>("write");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("payload");
    QTest::newRow("defaults") << 65 << 0 << true << 65 << 65 << 64;
    QTest::newRow("max 0") << 0 << 0 << true << 65 << 65 << 64;
    QTest::newRow("max 1025") << 1025 << 0 << true << 65 << 65 << 64;
    // 1024 is still accepted as it stands, while 1025 in the row above drops back to 65.
    QTest::newRow("max 1024") << 1024 << 0 << true << 1024 << 1024 << 1023;
    QTest::newRow("output -5 falls back") << 100 << -5 << true << 100 << 100 << 99;
    // Too large an output length is not treated like zero or a negative one: the write length
    // becomes 65, not the 100 used for reading.
    QTest::newRow("output 2000 gives 65") << 100 << 2000 << true << 65 << 100 << 64;
    // The report id takes up the only byte, so no payload fits.
    QTest::newRow("write length 1") << 65 << 1 << true << 1 << 65 << 0;
    QTest::newRow("no report id") << 65 << 0 << false << 65 << 65 << 65;
}

void TestHidRecords::reportLengths()
{
    QFETCH(int, maxReport);
    QFETCH(int, outputReport);
    QFETCH(bool, prepend);
    HidConfig c;
    c.maxReportLength = maxReport;
    c.outputReportLength = outputReport;
    c.prependReportId = prepend;
    const HidReportLengths l = effectiveReportLength(c);
    QTEST(l.writeLength, "write");
    QTEST(l.readLength, "read");
    QTEST(l.payloadLimit, "payload");
}

void TestHidRecords::discoveryConversionNarrowsState()
{
    QList<HIDTypes::HidDeviceInfo> list;
    // The values 7 and -1 lie outside the four states that are kept. The list's size grows from 0
    // to 5 during the loop and gives each record its own path and time, so swapped records would
    // show.
    for (int state : {0, 1, 2, 3, 7, -1}) {
        HIDTypes::HidDeviceInfo d;
        d.path = QStringLiteral("/dev/hidraw%1#vid_0124&pid_ef01&mi_03").arg(list.size());
        d.vendorId = 0x0124;
        d.productId = 0xEF01;
        d.productName = QStringLiteral("Receiver");
        d.serialNumber = QStringLiteral("S%1").arg(state);
        d.interfaceNumber = 3;
        d.usagePage = 0xFF00;
        d.state = HIDTypes::HidConnectionState(state);
        d.connectedAt = QDateTime::fromSecsSinceEpoch(1000 + list.size());
        list.append(d);
    }
    const auto out = HeadsetProtocol::DiscoveryDeviceInfo::fromHid(list);
    QCOMPARE(out.size(), list.size());
    // States 0 to 3 pass unchanged; 7 and -1 both become 0.
    const QList<int> expected{0, 1, 2, 3, 0, 0};
    for (int i = 0; i < out.size(); ++i) {
        QCOMPARE(out[i].path, list[i].path);
        QCOMPARE(out[i].vendorId, list[i].vendorId);
        QCOMPARE(out[i].productId, list[i].productId);
        QCOMPARE(out[i].productName, list[i].productName);
        QCOMPARE(out[i].serialNumber, list[i].serialNumber);
        QCOMPARE(out[i].interfaceNumber, list[i].interfaceNumber);
        QCOMPARE(out[i].usagePage, list[i].usagePage);
        QCOMPARE(int(out[i].state), expected[i]);
        QCOMPARE(out[i].connectedAt, list[i].connectedAt);
    }
}

namespace {

// Builds a filter that compares only the values given. A negative vendor, product or page leaves
// that field open, but the interface needs -2 for this, because -1 is an interface number that a
// device can report. So filter(-1, -1, -1, -1) still compares the interface and picks
// /dev/hidraw4.
TargetDeviceFilter filter(int vid, int pid, int iface, int page)
{
    TargetDeviceFilter f;
    if (vid >= 0) {
        f.vendorId = quint16(vid);
        f.matchVendorId = true;
    }
    if (pid >= 0) {
        f.productId = quint16(pid);
        f.matchProductId = true;
    }
    if (iface != -2) {
        f.interfaceNumber = iface;
        f.matchInterfaceNumber = true;
    }
    if (page >= 0) {
        f.usagePage = quint16(page);
        f.matchUsagePage = true;
    }
    return f;
}

// A bus with the headset's and the receiver's interfaces plus others that
// differ from them in one value each.
std::shared_ptr<SimHid::SimHidBackend> busWithNeighbours()
{
    auto bus = std::make_shared<SimHid::SimHidBackend>();
    bus->plug({"/dev/hidraw0", 0x3654, 0x4A55, 0, 0x000C, L"Headset", L"A"});
    bus->plug({"/dev/hidraw1", 0x3654, 0x4A55, 3, 0xFF02, L"Headset", L"A"});
    bus->plug({"/dev/hidraw2", 0x0124, 0xEF01, 3, 0xFF00, L"Receiver", L"B"});
    bus->plug({"/dev/hidraw3", 0x0124, 0xEF02, 3, 0xFF00, L"Other", L""});
    bus->plug({"/dev/hidraw4", 0x1111, 0x4A55, -1, 0xFF02, L"Stranger", L""});
    return bus;
}

} // namespace

void TestHidRecords::scanSelectsByFilters_data()
{
    QTest::addColumn<QList<TargetDeviceFilter>>("filters");
    QTest::addColumn<QStringList>("nodes");
    // The interface is left open, so the usage page alone tells /dev/hidraw1 from /dev/hidraw0,
    // which has the same vendor and product.
    const TargetDeviceFilter headset = filter(0x3654, 0x4A55, -2, 0xFF02);
    const TargetDeviceFilter receiver = filter(0x0124, 0xEF01, -2, 0xFF00);
    // An empty filter list selects nothing, whereas a list holding one filter without flags
    // selects everything.
    QTest::newRow("none") << QList<TargetDeviceFilter>{} << QStringList{};
    QTest::newRow("headset") << QList{headset} << QStringList{"/dev/hidraw1"};
    QTest::newRow("both") << QList{headset, receiver} << QStringList{"/dev/hidraw1", "/dev/hidraw2"};
    QTest::newRow("no flag selects all") << QList{TargetDeviceFilter{}}
                                         << QStringList{"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2",
                                                        "/dev/hidraw3", "/dev/hidraw4"};
    QTest::newRow("interface -1 required") << QList{filter(-1, -1, -1, -1)} << QStringList{"/dev/hidraw4"};
    // Both filters match /dev/hidraw1, the second by vendor and interface 3, yet it must be listed
    // once.
    QTest::newRow("two matching filters give one record") << QList{headset, filter(0x3654, -1, 3, -1)}
                                                          << QStringList{"/dev/hidraw1"};
}

void TestHidRecords::scanSelectsByFilters()
{
    QFETCH(QList<TargetDeviceFilter>, filters);
    QFETCH(QStringList, nodes);
    auto bus = busWithNeighbours();
    const auto found = HidDeviceScanner::scan(*bus, filters);
    QStringList got;
    for (const auto &d : found) {
        // Compares the part of the path that is opened, so the expected lists can hold plain node
        // names.
        got << QString::fromStdString(Platform::hidOpenPath(d.path.toStdString()));
        // A scan only finds devices; it must not mark them as connected or give them a connection
        // time.
        QCOMPARE(d.state, HIDTypes::Disconnected);
        QVERIFY(!d.connectedAt.isValid());
    }
    // Sorted because the order of the scan's results is not under test.
    got.sort();
    QCOMPARE(got, nodes);
}

void TestHidRecords::scanNarrowsEnumeration_data()
{
    QTest::addColumn<QList<TargetDeviceFilter>>("filters");
    QTest::addColumn<EnumCalls>("calls");
    QTest::addColumn<int>("found");
    // Two filters share vendor 0x3654, but it is enumerated once. The three hits are /dev/hidraw1,
    // /dev/hidraw2 and, through interface 0, /dev/hidraw0.
    QTest::newRow("every filter names its vendor")
        << QList{filter(0x3654, 0x4A55, -2, 0xFF02), filter(0x0124, 0xEF01, -2, 0xFF00), filter(0x3654, -1, 0, -1)}
        << EnumCalls{{0x3654, 0}, {0x0124, 0}} << 3;
    // A zero in a call means any value. Product 0x4A55 brings up three interfaces, and page 0xFF02
    // leaves /dev/hidraw1 and /dev/hidraw4.
    QTest::newRow("every filter names its product") << QList{filter(-1, 0x4A55, -2, 0xFF02)}
                                                    << EnumCalls{{0, 0x4A55}} << 2;
    // One filter leaves the product open: narrowing by product would miss
    // the receiver's neighbour it asks for.
    QTest::newRow("one filter without product")
        << QList{filter(-1, 0x4A55, -2, 0xFF02), filter(-1, -1, -2, 0xFF00)} << EnumCalls{{0, 0}} << 4;
}

void TestHidRecords::scanNarrowsEnumeration()
{
    QFETCH(QList<TargetDeviceFilter>, filters);
    QFETCH(EnumCalls, calls);
    auto bus = busWithNeighbours();
    const auto found = HidDeviceScanner::scan(*bus, filters);
    // Compares the number of calls and their order as well as their arguments. The bus is new, so
    // only this scan's calls are recorded.
    QCOMPARE(bus->enumerateCalls(), calls);
    QTEST(int(found.size()), "found");
}

QTEST_GUILESS_MAIN(TestHidRecords)
#include "tst_HidRecords.moc"
