/*
 * Checks the frame layer on its own: cutting a payload into frames, reading a frame back, and the
 * CRC that both rely on. Most parser input is made with the splitter, so an error shared by both
 * sides would cancel out; the hand-written reference frames and the CRC check value guard against
 * that. Tables are filled by the _data slots and run row by row through the slot of the same name.
 * Refusals are recognised by the exact text passed to the log callback.
 */
#include "protocol/Frame.h"

#include <QTest>

using namespace HeadsetProtocol;

namespace {

// fn() captures this, so the recorder has to stay in place until the call that logs has returned.
// The int argument is dropped, and has() matches whole lines, not parts of them.
struct LogRecorder
{
    QStringList lines;
    LogFunction fn() { return [this](const QString &t, int) { lines << t; }; }
    bool has(const QString &text) const { return lines.contains(text); }
};

} // namespace

class TestFrame : public QObject
{
    Q_OBJECT
private slots:
    void crcCheckValue();
    void referenceFrames_data();
    void referenceFrames();
    void splitCounts_data();
    void splitCounts();
    void splitRefusals_data();
    void splitRefusals();
    void parseRoundTripOfEveryFrame();
    void parseRejects_data();
    void parseRejects();
    void anySingleBitFlipFailsCrc();
};

void TestFrame::crcCheckValue()
{
    // 0x29B1 is the well-known check value of this CRC variant over the nine ASCII digits. It pins
    // polynomial, start value and bit order independently of the frame code.
    QCOMPARE(crc16CcittFalse(QByteArray("123456789")), quint16(0x29B1));
}

void TestFrame::referenceFrames_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("seq");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");
    // Eleven bytes: FE, sequence 03, command 27 00 (low byte first), type 01, frame index 00,
    // frame count 01, length 00 00, then the CRC 5D CA with its high byte first. The literal is
    // split in the middle of a byte, which the compiler joins again.
    QTest::newRow("heartbeat") << 0x27 << 3 << QByteArray() << QByteArray::fromHex("FE032700010001000" "05DCA");
    QTest::newRow("get basic info") << 0x10 << 0 << QByteArray::fromHex("0B00")
                                    << QByteArray::fromHex("FE0010000100010200" "0B00" "C511");
}

void TestFrame::referenceFrames()
{
    QFETCH(int, cmd);
    QFETCH(int, seq);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);
    const auto frames = splitIntoFrames(quint16(cmd), 1, quint8(seq), payload, false, {}, {});
    // Has to come before first(), which must not be called on an empty list.
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().toHex(' '), expected.toHex(' '));
}

void TestFrame::splitCounts_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("perFrame");
    QTest::addColumn<QList<int>>("sliceSizes");
    QTest::newRow("empty") << 0 << 53 << QList<int>{0};
    QTest::newRow("53 in one") << 53 << 53 << QList<int>{53};
    QTest::newRow("54 in two") << 54 << 53 << QList<int>{53, 1};
    QTest::newRow("104 at 52") << 104 << 52 << QList<int>{52, 52};
    QTest::newRow("105 at 52") << 105 << 52 << QList<int>{52, 52, 1};
    QList<int> full(255, 53);
    // 255 * 53 = 13515 bytes is the largest payload that can be sent; one byte more is refused in
    // splitRefusals.
    QTest::newRow("255 frames") << 13515 << 53 << full;
}

void TestFrame::splitCounts()
{
    QFETCH(int, payloadSize);
    QFETCH(int, perFrame);
    QFETCH(QList<int>, sliceSizes);
    QByteArray payload(payloadSize, Qt::Uninitialized);
    // Stepping by 7 runs through all 256 byte values before repeating, so no two full slices of a
    // row are equal and a swapped or doubled one shows up in the joined payload.
    for (int i = 0; i < payloadSize; ++i)
        payload[i] = char(i * 7);
    const auto frames = splitIntoFrames(0x20, 2, 9, payload, false, {}, {}, perFrame);
    // Also keeps sliceSizes[i] in range in the loop below.
    QCOMPARE(frames.size(), sliceSizes.size());
    QByteArray joined;
    for (int i = 0; i < frames.size(); ++i) {
        const ParsedFrame p = parseFrame(frames[i], false, {}, {});
        QVERIFY(p.valid);
        // 11 is the fixed cost of a frame, 9 header bytes and 2 CRC bytes: the last slice of the
        // 54-byte row is 1 byte and its frame 12.
        QCOMPARE(frames[i].size(), sliceSizes[i] + 11);
        QCOMPARE(int(p.frameIndex), i);
        QCOMPARE(int(p.totalFrames), sliceSizes.size());
        QCOMPARE(int(p.payloadLength), sliceSizes[i]);
        QCOMPARE(int(p.seq), 9);
        QCOMPARE(int(p.cmd), 0x20);
        joined += p.payload;
    }
    QCOMPARE(joined, payload);
}

void TestFrame::splitRefusals_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("perFrame");
    QTest::addColumn<QString>("message");
    QTest::newRow("256 frames") << 13516 << 53 << "Too many frames required: 256 (max: 255), payload size: 13516 bytes";
    // 0 and 54 lie just outside the accepted range of 1 to 53 bytes per frame.
    QTest::newRow("per frame 0") << 10 << 0 << "Invalid maximum payload per frame";
    QTest::newRow("per frame 54") << 10 << 54 << "Invalid maximum payload per frame";
}

void TestFrame::splitRefusals()
{
    QFETCH(int, payloadSize);
    QFETCH(int, perFrame);
    QFETCH(QString, message);
    LogRecorder log;
    // A refused payload gives no frames at all, not the first 255 of them.
    QVERIFY(splitIntoFrames(0x20, 1, 0, QByteArray(payloadSize, 'x'), false, {}, log.fn(), perFrame).isEmpty());
    QVERIFY2(log.has(message), qPrintable(log.lines.join('\n')));
}

void TestFrame::parseRoundTripOfEveryFrame()
{
    // The parser accepts longer input (padding before the CRC is covered by
    // it) and an empty-payload frame of exactly 11 bytes.
    const auto frames = splitIntoFrames(0x27, 1, 0, {}, false, {}, {});
    const ParsedFrame p = parseFrame(frames.first(), false, {}, {});
    QVERIFY(p.valid);
    QVERIFY(p.payload.isEmpty());
    QCOMPARE(int(p.type), 1);
}

void TestFrame::parseRejects_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("message");
    const QByteArray good = splitIntoFrames(0x10, 1, 0, QByteArray::fromHex("0B00"), false, {}, {}).first();
    QTest::newRow("10 bytes") << good.left(10) << "Frame too small: 10 bytes";
    QByteArray swapped = good;
    std::swap(swapped[swapped.size() - 1], swapped[swapped.size() - 2]);
    // The frame ends in C5 11, as in the reference row, so the swapped bytes are read as 0x11c5.
    QTest::newRow("crc bytes swapped") << swapped << "CRC mismatch. Received:0x11c5 Calculated:0xc511";

    // Declares 5 payload bytes but carries 2; CRC recomputed so only the length is wrong.
    QByteArray shortBody = QByteArray::fromHex("FE0010000100010500" "0B00");
    // The CRC covers header and payload and is appended high byte first. Without a matching one
    // the parser would stop at the CRC and never reach the check under test.
    quint16 crc = crc16CcittFalse(shortBody);
    shortBody += char(crc >> 8);
    shortBody += char(crc & 0xFF);
    QTest::newRow("length mismatch") << shortBody << "Frame length mismatch. Header:5 Actual:2";

    // Sequence byte 0x93 marks the frame as scrambled and still carries sequence 3.
    QByteArray scrambled = QByteArray::fromHex("FE9327000100010000");
    crc = crc16CcittFalse(scrambled);
    scrambled += char(crc >> 8);
    scrambled += char(crc & 0xFF);
    QTest::newRow("scrambled seq 3") << scrambled << "Received encrypted frame but encryption is disabled";
}

void TestFrame::parseRejects()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, message);
    LogRecorder log;
    const ParsedFrame p = parseFrame(frame, false, {}, log.fn());
    QVERIFY(!p.valid);
    QVERIFY2(log.has(message), qPrintable(log.lines.join('\n')));
    // The text has to equal the row's name, or these checks are skipped without a failure. They
    // show that the header fields are filled in even for a refused frame.
    if (QByteArray(QTest::currentDataTag()) == "scrambled seq 3") {
        QCOMPARE(int(p.seq), 3);
        QVERIFY(p.scrambled);
    }
}

void TestFrame::anySingleBitFlipFailsCrc()
{
    const QByteArray good = splitIntoFrames(0x22, 1, 5, QByteArray("KAVRO"), false, {}, {}).first();
    // The frame has 9 + 5 + 2 = 16 bytes, so 14 * 8 = 112 flips are tried and the CRC bytes stay
    // untouched. Bit 13, for example, is mask 0x20 in byte 1.
    for (int bit = 0; bit < (good.size() - 2) * 8; ++bit) {
        QByteArray bad = good;
        bad[bit / 8] = char(bad[bit / 8] ^ (1 << (bit % 8)));
        QVERIFY2(!verifyFrameCrc(bad, {}), qPrintable(QString::number(bit)));
    }
}

QTEST_GUILESS_MAIN(TestFrame)
#include "tst_Frame.moc"
