/*
 * Checks how payload bytes become records and back: type-length-value lists, EQ curves, surround
 * settings, battery levels, device information and the name and firmware notification. Most
 * decoder tests turn hex text into a parsed TlvMessage and hand it to a fromTlv function, while
 * encoder output is compared with bytes written by hand or decoded again. Many rows pin down what
 * happens to partly bad input: whether one item is dropped, a default stays, a value is clamped or
 * the whole record is refused.
 */
#include "protocol/DeviceInfo.h"
#include "protocol/NotifyNameAndHeadsetFirmware.h"
#include "protocol/ProtocolMetaTypes.h"

#include <QTest>

using namespace HeadsetProtocol;

namespace {

// A valid curve that the validity rows spoil one property at a time. The highest frequency is 31
// << 9 = 15872, which still fits quint16, and the filter types run through 1 to 5 twice.
EQData tenBands()
{
    EQData eq;
    eq.index = 101;
    eq.bandCount = 10;
    for (int i = 0; i < 10; ++i) {
        eq.frequencies << quint16(31 << i);
        eq.gains << qint16(i * 100 - 500);
        eq.qValues << quint16(70 + i);
        eq.filterTypes << quint8(1 + i % 5);
    }
    eq.totalGain = -35;
    return eq;
}

// Takes hex text, so callers holding raw bytes pass toHex(). A list that fails to parse only
// causes a warning and is returned all the same; the caller's own checks then have to fail.
TlvMessage parsed(const QByteArray &hex)
{
    TlvMessage m(QByteArray::fromHex(hex));
    if (!m.parse())
        qWarning() << "unexpected parse failure" << m.error();
    return m;
}

} // namespace

class TestPayloads : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the names looked up in
    // recordsCrossThreadsAsMetaTypes are registered by then.
    void initTestCase() { registerMetaTypes(); }
    void tlvParse_data();
    void tlvParse();
    void decodeString_data();
    void decodeString();
    void eqValidity_data();
    void eqValidity();
    void eqRoundTrip();
    void eqBytesAsLaidOut_data();
    void eqBytesAsLaidOut();
    void eqTotalGainEncoding();
    void surroundDecode_data();
    void surroundDecode();
    void surroundEncodeSendsOnlyEnableAndRoom();
    void batteryLevels_data();
    void batteryLevels();
    void deviceInfoItems();
    void deviceInfoToneIsFlagged_data();
    void deviceInfoToneIsFlagged();
    void firmwareLayouts();
    void notifyNameAndFirmware();
    void recordsCrossThreadsAsMetaTypes();
};

void TestPayloads::tlvParse_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("error");
    QTest::newRow("two items") << QByteArray("010105" "02010A") << true << 2 << QString();
    QTest::newRow("value past end") << QByteArray("010500") << false << 0
                                    << "TLV value length exceeds available data. Type:0x1 Required:5 Available:1";
    // 01 00 is a complete item with an empty value; the lone 02 at offset 2 has no length byte.
    // The item already read is not handed out, hence 0 items.
    QTest::newRow("one byte left") << QByteArray("010002") << false << 0 << "Incomplete TLV header at offset 2";
    // No bytes at all is a successful parse without items, not an error.
    QTest::newRow("empty") << QByteArray() << true << 0 << QString();
}

void TestPayloads::tlvParse()
{
    QFETCH(QByteArray, hex);
    QFETCH(bool, ok);
    QFETCH(int, items);
    QFETCH(QString, error);
    TlvMessage m(QByteArray::fromHex(hex));
    QCOMPARE(m.parse(), ok);
    QCOMPARE(m.items().size(), items);
    QCOMPARE(m.error(), error);
    if (items == 2) {
        QCOMPARE(m.find(0x02)->value, QByteArray::fromHex("0A"));
        QVERIFY(!m.find(0x03));
    }
}

void TestPayloads::decodeString_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");
    // The explicit sizes are needed because QByteArray would otherwise end the literal at its
    // first NUL. Decoding stops there too, so a leading NUL gives an empty text.
    QTest::newRow("trailing NULs") << QByteArray("ABC\0\0", 5) << "ABC";
    QTest::newRow("leading NUL") << QByteArray("\0AB", 3) << "";
    QTest::newRow("inner NUL") << QByteArray("AB\0C", 4) << "AB";
    QTest::newRow("utf8") << QByteArray("耳机") << "耳机";
}

void TestPayloads::decodeString()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    QCOMPARE(TlvMessage::decodeString(TlvItem{1, quint8(value.size()), value}), text);
}

void TestPayloads::eqValidity_data()
{
    QTest::addColumn<EQData>("eq");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ten bands") << tenBands() << true;
    EQData e = tenBands();
    e.index = 0;
    QTest::newRow("index 0") << e << false;
    // The accepted indexes are not one unbroken range: 101 passes with ten bands and 255 with six,
    // but 156 between them is refused.
    e.index = 156;
    QTest::newRow("index 156") << e << false;
    e = tenBands();
    // The lists still hold ten entries, so the count disagrees with them as well.
    e.bandCount = 11;
    QTest::newRow("11 bands") << e << false;
    e = tenBands();
    e.frequencies.removeLast();
    QTest::newRow("9 frequencies") << e << false;
    e = tenBands();
    // Q values and filter types may be missing altogether, whereas the frequencies have to match
    // the band count, as the row before shows.
    e.qValues.clear();
    e.filterTypes.clear();
    QTest::newRow("optional lists empty") << e << true;
    e = tenBands();
    // One above 5, the highest type used in the valid curve.
    e.filterTypes[3] = 6;
    QTest::newRow("filter type 6") << e << false;
    e = tenBands();
    e.totalGain = 121;
    QTest::newRow("total gain 121") << e << false;
    // Six bands without Q values or filter types, with a band gain of -1200 in every band.
    EQData mobile;
    mobile.index = 255;
    mobile.bandCount = 6;
    mobile.frequencies = QList<quint16>(6, 20);
    mobile.gains = QList<qint16>(6, -1200);
    QTest::newRow("mobile edge values") << mobile << true;
}

void TestPayloads::eqValidity()
{
    QFETCH(EQData, eq);
    QFETCH(bool, valid);
    QCOMPARE(eq.isValid(), valid);
    // The encoder depends on the same check: an invalid curve gives empty bytes, never a partial
    // list.
    QCOMPARE(eq.toTlv().isEmpty(), !valid);
}

void TestPayloads::eqRoundTrip()
{
    const EQData eq = tenBands();
    const QByteArray tlv = eq.toTlv();
    // Index 3, band count 3, three lists of 2 + 10 * 2 = 22, filter types 2 + 10 = 12 and total
    // gain 3 bytes: 87 in all.
    QCOMPARE(tlv.size(), 87);
    const auto back = EQData::fromTlv(parsed(tlv.toHex()));
    QVERIFY(back.has_value());
    QCOMPARE(*back, eq);
    QVERIFY(!EQData::fromTlv(parsed("010165")).has_value()); // no band count
}

void TestPayloads::eqBytesAsLaidOut_data()
{
    QTest::addColumn<int>("totalGain");
    QTest::addColumn<QByteArray>("hex");
    // Written out by hand from the item layout: type, length, value; u16 and
    // i16 little-endian; the total gain as one signed byte, left out at 0.
    const QByteArray common = "010165" "02010a"
                              "0314" "1f00" "3e00" "7d00" "fa00" "f401" "e803" "d007" "a00f" "401f" "803e"
                              "0414" "50fb" "a8fd" "0000" "9600" "2c01" "0000" "ceff" "b004" "4b00" "ffff"
                              "0514" "0a00" "4600" "6400" "8d00" "c800" "2c01" "c302" "e803" "3200" "5a00"
                              "060a" "01010101010405020301";
    // 0xdd is 221, or 221 - 256 = -35 as a signed byte, counted in tenths of a dB.
    QTest::newRow("87 bytes with total gain -3.5 dB") << -35 << common + "0701dd";
    QTest::newRow("84 bytes without total gain") << 0 << common;
}

void TestPayloads::eqBytesAsLaidOut()
{
    QFETCH(int, totalGain);
    QFETCH(QByteArray, hex);
    EQData eq;
    eq.index = 0x65;
    eq.bandCount = 10;
    eq.frequencies = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    // -1200 is 0xFB50 and is stored as 50 fb; -1 becomes ff ff.
    eq.gains = {-1200, -600, 0, 150, 300, 0, -50, 1200, 75, -1};
    eq.qValues = {10, 70, 100, 141, 200, 300, 707, 1000, 50, 90};
    eq.filterTypes = {1, 1, 1, 1, 1, 4, 5, 2, 3, 1};
    eq.totalGain = qint16(totalGain);
    const QByteArray expected = QByteArray::fromHex(hex);
    // Checks the hand-written table itself first, so that a lost digit there is not taken for an
    // encoder error.
    QCOMPARE(expected.size(), totalGain ? 87 : 84);
    QCOMPARE(eq.toTlv().toHex(), expected.toHex());
}

void TestPayloads::eqTotalGainEncoding()
{
    EQData eq = tenBands();
    eq.totalGain = 0;
    TlvMessage m(eq.toTlv());
    QVERIFY(m.parse());
    // Zero is expressed by leaving item 0x07 out.
    QVERIFY(!m.find(0x07));
    eq.totalGain = -120;
    // 0x88 is 136 - 256 = -120.
    QVERIFY(eq.toTlv().endsWith(QByteArray::fromHex("070188")));
    // 0x85 is -123 as a signed byte: clamped on the way in.
    const QByteArray withLowGain = eq.toTlv().chopped(1) + char(0x85);
    // Incoming gain is pulled to the limit and the curve kept, while isValid() refuses a curve
    // whose gain is set to 121.
    QCOMPARE(EQData::fromTlv(parsed(withLowGain.toHex()))->totalGain, qint16(-120));
}

void TestPayloads::surroundDecode_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<int>("enabled");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("roomSize");
    // The enable byte is inverted in the list: 0 means on, so 010100 gives enabled 1. The missing
    // mode item leaves mode at 0.
    QTest::newRow("on, room 2") << QByteArray("010100" "040102") << true << 1 << 0 << 2;
    // Mode 7 is replaced by 0, yet the item still counts as a surround report. Enabled 1 and room
    // size 1 are the defaults for items that are absent.
    QTest::newRow("bad mode falls back") << QByteArray("020107") << true << 1 << 0 << 1;
    QTest::newRow("off") << QByteArray("010101") << true << 0 << 0 << 1;
    // An empty list, or one with no surround item, confirms nothing.
    QTest::newRow("empty list") << QByteArray() << false << 0 << 0 << 0;
    QTest::newRow("foreign items only") << QByteArray("090100") << false << 0 << 0 << 0;
    // An item of the right type with two value bytes instead of one is ignored, which leaves
    // nothing to report.
    QTest::newRow("wrong length only") << QByteArray("04020101") << false << 0 << 0 << 0;
}

void TestPayloads::surroundDecode()
{
    QFETCH(QByteArray, hex);
    QFETCH(bool, hasValue);
    const auto config = SurroundSoundConfig::fromTlv(parsed(hex));
    QCOMPARE(config.has_value(), hasValue);
    // The remaining columns mean nothing without a value, and dereferencing the empty optional
    // below would be undefined.
    if (!hasValue)
        return;
    QFETCH(int, enabled);
    QFETCH(int, mode);
    QFETCH(int, roomSize);
    QCOMPARE(int(config->enabled), enabled);
    QCOMPARE(int(config->mode), mode);
    QCOMPARE(int(config->roomSize), roomSize);
}

void TestPayloads::surroundEncodeSendsOnlyEnableAndRoom()
{
    // Mode 2 and the third value, 8, must not appear in the output. Enabled 1 is written as 00 and
    // enabled 0 as 01, the inverse of the member.
    SurroundSoundConfig c{1, 2, 8, 0};
    QCOMPARE(c.toTlv(), QByteArray::fromHex("010100040100"));
    c.enabled = 0;
    c.roomSize = 2;
    QCOMPARE(c.toTlv(), QByteArray::fromHex("010101040102"));
    // Room size 3 is past the largest accepted value, 2, and makes the encoder return nothing.
    c.roomSize = 3;
    QVERIFY(!c.isValid());
    QVERIFY(c.toTlv().isEmpty());
}

void TestPayloads::batteryLevels_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<int>("levels"); // number of levels kept
    QTest::newRow("one byte") << QByteArray::fromHex("40") << true << 1;
    // 0xE4 is 0x80 + 0x64: the top bit is the charging flag and the lower seven bits are 100
    // percent.
    QTest::newRow("charging 100") << QByteArray::fromHex("E4") << true << 1;
    // 50, 60 and 70 percent; the fourth byte is ignored, although FF would be no valid level.
    QTest::newRow("three") << QByteArray::fromHex("323C46FF") << true << 3;
    // An empty value still gives a record, with the left level alone.
    QTest::newRow("empty") << QByteArray() << true << 1;
    // 0x65 is 101 percent. A bad left level refuses the whole record, whereas a bad right one is
    // merely dropped, as in the next row, where FF has 127 in its lower bits.
    QTest::newRow("left over 100") << QByteArray::fromHex("65") << false << 0;
    QTest::newRow("right over 100") << QByteArray::fromHex("32FF46") << true << 2;
}

void TestPayloads::batteryLevels()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, hasValue);
    QFETCH(int, levels);
    const auto b = BatteryInfo::fromValue(value);
    QCOMPARE(b.has_value(), hasValue);
    if (!b)
        return;
    // The 1 stands for the left level, which is present in every record; the other two are
    // optional.
    QCOMPARE(1 + int(b->levelR.has_value()) + int(b->levelC.has_value()), levels);
    if (value == QByteArray::fromHex("E4")) {
        QCOMPARE(BatteryInfo::percent(b->levelL), 100);
        QVERIFY(BatteryInfo::isCharging(b->levelL));
    }
    if (value.size() == 3)
        QCOMPARE(*b->levelC, quint8(0x46)); // the bad middle level alone is dropped
}

void TestPayloads::deviceInfoItems()
{
    // battery 101 %, name, surround, link down, mic on, identity, device id
    const QByteArray hex = "010165" "0205" + QByteArray("Kavro").toHex()
                           + "0806" "010101" "040100" "090101" "170100"
                           + "FF0C" "01024354" "02020100" "03020200" "0B03414243";
    // Items 08 and FF carry lists of their own: the 0C after FF covers three identity items of
    // four bytes each.
    const auto info = DeviceInfo::fromTlv(parsed(hex));
    QVERIFY(info);
    // The battery item is out of range and is skipped, while the items after it are still decoded.
    QVERIFY(!info->hasBattery);
    QCOMPARE(info->name, QString("Kavro"));
    QVERIFY(info->hasSurround);
    QCOMPARE(int(info->surround.enabled), 0);
    QCOMPARE(int(info->surround.roomSize), 0);
    QCOMPARE(info->dongleHeadsetLink, std::optional<quint8>(1));
    // Inverted like the surround switch: 00 means that denoising is on.
    QCOMPARE(info->micDenoising, std::optional<bool>(true));
    // 43 54 is read low byte first.
    QCOMPARE(info->deviceIdInfo->cid, quint16(0x5443));
    QCOMPARE(info->deviceIdInfo->bid, quint16(1));
    QCOMPARE(info->deviceIdInfo->pid, quint16(2));
    QCOMPARE(info->deviceId, QByteArray("ABC"));
    // Items that did not occur stay unset, so a reader can tell them from reported ones.
    QVERIFY(!info->firmware);
    QVERIFY(!info->eqData);

    // An empty surround list is not a surround report.
    QVERIFY(!DeviceInfo::fromTlv(parsed("0800"))->hasSurround);
    // Link only: every other member at its default, still valid.
    const auto linkOnly = DeviceInfo::fromTlv(parsed("090100"));
    QVERIFY(linkOnly->isValid());
    QVERIFY(!linkOnly->hasBattery && !linkOnly->hasToneVolume && !linkOnly->hasSurround);
}

void TestPayloads::deviceInfoToneIsFlagged_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<bool>("has");
    QTest::addColumn<int>("level");
    // The level defaults to 1, which is also a real setting, so hasToneVolume has to be asked
    // before the level is used. Refused values, here 0 and 8, leave both members as if the item
    // were absent.
    QTest::newRow("absent") << QByteArray("090100") << false << 1;
    QTest::newRow("level 1") << QByteArray("060101") << true << 1;
    QTest::newRow("level 7") << QByteArray("060107") << true << 7;
    QTest::newRow("0 refused") << QByteArray("060100") << false << 1;
    QTest::newRow("8 refused") << QByteArray("060108") << false << 1;
}

void TestPayloads::deviceInfoToneIsFlagged()
{
    QFETCH(QByteArray, hex);
    QFETCH(bool, has);
    QFETCH(int, level);
    const auto info = DeviceInfo::fromTlv(parsed(hex));
    QCOMPARE(info->hasToneVolume, has);
    QCOMPARE(int(info->toneVolume), level);
}

void TestPayloads::firmwareLayouts()
{
    // Receiver part: 00 01 01, 01 05 "1.2.3"
    auto info = DeviceInfo::fromTlv(parsed("040A" "000101" "0105" + QByteArray("1.2.3").toHex()));
    QVERIFY(info->firmware);
    QVERIFY(info->firmware->dongleOtaFlag);
    // The general flag follows either half: here the receiver's flag sets it, in the last case the
    // headset's.
    QVERIFY(info->firmware->otaFlag);
    QCOMPARE(info->firmware->dongleVersion, QString("1.2.3"));
    // Combined layout: only 03 05 "1.0.0"
    info = DeviceInfo::fromTlv(parsed("0407" "0305" + QByteArray("1.0.0").toHex()));
    // Sub-item 03 inside item 0x04 is the headset's version, so a single item can describe the
    // headset too.
    QCOMPARE(info->firmware->headsetVersion, QString("1.0.0"));
    QVERIFY(!info->firmware->otaFlag);
    // Both halves: receiver from 0x04, headset from 0x05
    info = DeviceInfo::fromTlv(parsed("0407" "0105" + QByteArray("2.0.0").toHex()
                                      + "050A" "000101" "0105" + QByteArray("3.1.4").toHex()));
    // Both halves use sub-item 01 for their version; the outer type decides whose it is.
    QCOMPARE(info->firmware->dongleVersion, QString("2.0.0"));
    QCOMPARE(info->firmware->headsetVersion, QString("3.1.4"));
    QVERIFY(info->firmware->headsetOtaFlag && info->firmware->otaFlag);
}

void TestPayloads::notifyNameAndFirmware()
{
    // Here type 01 at the top level is the firmware text, while in device information the same
    // number is the battery.
    auto data = parseNotifyNameAndHeadsetFirmware(QByteArray::fromHex("0203" + QByteArray("abc").toHex() + "0103"
                                                                      + QByteArray("1.1").toHex()));
    QVERIFY(data);
    QCOMPARE(data->name, QString("abc"));
    QCOMPARE(data->headsetFirmware, QString("1.1"));
    // The other layout nests the version in item 05: 3 bytes of update flag and 4 of version make
    // the length 07. There is no name in it.
    data = parseNotifyNameAndHeadsetFirmware(QByteArray::fromHex("0507" "000101" "01023239"));
    QVERIFY(data);
    QVERIFY(data->otaFlag);
    QCOMPARE(data->headsetFirmware, QString("29"));
    // A list with no known item and a list that breaks off (5 bytes declared, none there) both
    // give no value.
    QVERIFY(!parseNotifyNameAndHeadsetFirmware(QByteArray::fromHex("0900")));
    QVERIFY(!parseNotifyNameAndHeadsetFirmware(QByteArray::fromHex("0105")));
}

void TestPayloads::recordsCrossThreadsAsMetaTypes()
{
    // Lookup goes by text, which the compiler cannot check, so a renamed or moved type shows up
    // here.
    for (const char *name : {"HeadsetProtocol::EQData", "HeadsetProtocol::DeviceInfo", "HeadsetProtocol::BatteryInfo",
                             "HeadsetProtocol::SurroundSoundConfig", "HeadsetProtocol::ResponseStatus",
                             "HeadsetProtocol::NotifyNameAndHeadsetFirmware", "HeadsetProtocol::FirmwareInfo",
                             "HeadsetProtocol::DeviceIdInfo", "HeadsetProtocol::ConnectionInfo", "quint8", "quint16"}) {
        QVERIFY2(QMetaType::fromName(name).isValid(), name);
    }
}

QTEST_GUILESS_MAIN(TestPayloads)
#include "tst_Payloads.moc"
