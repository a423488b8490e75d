/*
 * Checks byte for byte the two frame formats, the incremental deframer, the target info walk, the
 * authentication answer and UTF-8 to UTF-16 conversion, with no device or executor involved. Most
 * inputs are written as hex text, turned into bytes by small helpers, passed to one library
 * function and compared as hex or as values. Table-driven tests pair a _data slot, which lists the
 * rows, with a slot of the same name that runs once per row. The authentication tests change
 * process-wide settings and environment variables, and put them back at the end so that later
 * tests do not see them.
 */
#include "libcorant/AuthCipher.h"
#include "libcorant/AuthSettings.h"
#include "libcorant/LinkDeframer.h"
#include "libcorant/LinkFrame.h"
#include "libcorant/UpdateCommandFrame.h"
#include "libcorant/UpdateCommands.h"
#include "libcorant/Utf16.h"

#include <QtTest>

using namespace Corant;

namespace {

// Spaces are removed first, so rows can group bytes for reading.
Bytes hex(const char *text)
{
    const QByteArray b = QByteArray::fromHex(QByteArray(text).replace(' ', ""));
    return Bytes(b.begin(), b.end());
}

// Gives lower-case pairs separated by spaces. Expected values written without spaces are therefore
// compared after the spaces have been stripped.
QByteArray toHex(const Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<int>(b.size())).toHex(' ');
}

// Copies exactly N bytes, so the text must decode to at least that many; anything beyond them is
// dropped.
template<std::size_t N>
std::array<std::uint8_t, N> arr(const char *text)
{
    const Bytes b = hex(text);
    std::array<std::uint8_t, N> a{};
    std::copy(b.begin(), b.begin() + N, a.begin());
    return a;
}

} // namespace

class TstCorantFrames : public QObject
{
    Q_OBJECT

private slots:
    void builders_data();
    void builders();
    void commandCounterWraps();
    void buildersRefuseOversizedPayloads();
    void parseUpdateFrame_data();
    void parseUpdateFrame();
    void deframer();
    void targetInfoWalk_data();
    void targetInfoWalk();
    void e1SampleData_data();
    void e1SampleData();
    void authAnswer();
    void utf16();
};

void TstCorantFrames::builders_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");

    auto link = [](int ch, int op, const Bytes &p) { return toHex(makeLinkFrame(ch, op, p.data(), p.size())->bytes); };
    // The channel sits in the high nibble of the third byte, so 1 becomes 10. The length in bytes
    // 4 and 5 counts the opcode and the payload: 1 for an empty payload, and 3 for the two bytes
    // aa bb in the next row.
    QTest::newRow("link ch1 op2 empty") << link(1, 2, {}) << QByteArray("4a 4c 10 00 00 01 02 ed");
    QTest::newRow("link ch2 carry") << link(2, 0, hex("aa bb")) << QByteArray("4a 4c 20 00 00 03 00 aa bb ed");
    // The command builder takes the counter by reference and advances it, so it has to be a
    // variable.
    std::uint8_t counter = 5;
    const Bytes zero{0x00};
    // A command's length covers its number and payload: 05 and 00 make 2.
    QTest::newRow("command finish")
        << toHex(makeUpdateCommandFrame(counter, 0xE7, zero.data(), 1)->frame)
        << QByteArray("fe dc ba c0 e7 00 02 05 00 ef");
    // A response puts a status byte before the number, so even an empty one has length 2. The
    // three-byte block in the next row brings it to 5.
    QTest::newRow("response size notice")
        << toHex(makeUpdateResponse(0xE8, 7, nullptr, 0)->frame) << QByteArray("fe dc ba 00 e8 00 02 00 07 ef");
    const Bytes block = hex("01 02 03");
    QTest::newRow("response block")
        << toHex(makeUpdateResponse(0xE5, 0x21, block.data(), block.size())->frame)
        << QByteArray("fe dc ba 00 e5 00 05 00 21 01 02 03 ef");
}

void TstCorantFrames::builders()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    QCOMPARE(built, expected);
}

void TstCorantFrames::commandCounterWraps()
{
    std::uint8_t counter = 5;
    const auto f = makeUpdateCommandFrame(counter, 0xE7, nullptr, 0);
    // The frame carries the value from before the increment, so 5 is sent and 6 is left for the
    // next command.
    QCOMPARE(f->sn, std::uint8_t(5));
    QCOMPARE(counter, std::uint8_t(6));
    counter = 255;
    // The counter is one byte wide: after 255 is sent it wraps, and the following command gets 0.
    QCOMPARE(makeUpdateCommandFrame(counter, 0x03, nullptr, 0)->sn, std::uint8_t(255));
    QCOMPARE(makeUpdateCommandFrame(counter, 0x03, nullptr, 0)->sn, std::uint8_t(0));
}

void TstCorantFrames::buildersRefuseOversizedPayloads()
{
    const Bytes big(0x10000, 0x55);
    // The length field has 16 bits and also counts the opcode, so the largest payload is 0xFFFF -
    // 1 = 0xFFFE. One byte more returns null instead of a truncated length.
    QVERIFY(makeLinkFrame(2, 0, big.data(), 0xFFFE) != nullptr);
    QVERIFY(makeLinkFrame(2, 0, big.data(), 0xFFFF) == nullptr);
    // The channel has only one nibble in the frame, so values outside 0 to 15 are refused.
    QVERIFY(makeLinkFrame(16, 0, nullptr, 0) == nullptr);
    QVERIFY(makeLinkFrame(-1, 0, nullptr, 0) == nullptr);

    std::uint8_t counter = 9;
    QVERIFY(makeUpdateCommandFrame(counter, 0xE2, big.data(), 0xFFFE) != nullptr);
    QCOMPARE(counter, std::uint8_t(10));
    QVERIFY(makeUpdateCommandFrame(counter, 0xE2, big.data(), 0xFFFF) == nullptr);
    QCOMPARE(counter, std::uint8_t(10)); // a refused command takes no number
    // A response has both a status and a number inside its length, so its payload limit is one
    // lower than a command's: 0xFFFF - 2 = 0xFFFD.
    QVERIFY(makeUpdateResponse(0xE5, 1, big.data(), 0xFFFD) != nullptr);
    QVERIFY(makeUpdateResponse(0xE5, 1, big.data(), 0xFFFE) == nullptr);
}

void TstCorantFrames::parseUpdateFrame_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("isResponse");
    QTest::addColumn<int>("sn");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("payload");

    // Length 7 is one byte for the number 09 and six of payload. A command has no status byte, so
    // status is expected to be 0.
    QTest::newRow("command") << QByteArray("fe dc ba c0 e5 00 07 09 00 00 01 00 00 10 ef") << true << false << 9 << 0
                             << QByteArray("00 00 01 00 00 10");
    // Length 3 covers status 05, number 07 and the single payload byte 80. Status comes before the
    // number.
    QTest::newRow("response with status") << QByteArray("fe dc ba 00 e6 00 03 05 07 80 ef") << true << true << 7 << 5
                                          << QByteArray("80");
    // The declared length of 2 is used up by status and number. The two zero bytes after it are
    // tolerated but do not become payload.
    QTest::newRow("trailing bytes before end marker") << QByteArray("fe dc ba 00 e6 00 02 00 07 00 00 ef") << true
                                                      << true << 7 << 0 << QByteArray("");
    QTest::newRow("8 bytes") << QByteArray("fe dc ba 00 e6 00 01 ef") << false << false << 0 << 0 << QByteArray();
    // One byte has room for the status but not for the number, so a response needs a length of at
    // least 2, where a command needs 1.
    QTest::newRow("response length 1") << QByteArray("fe dc ba 00 e6 00 01 00 ef") << false << false << 0 << 0
                                       << QByteArray();
    QTest::newRow("command length 0") << QByteArray("fe dc ba c0 e6 00 00 00 ef") << false << false << 0 << 0
                                      << QByteArray();
    // The frame declares 9 bytes but only 2 lie before the end marker. It is refused, so the
    // payload never reaches beyond the buffer.
    QTest::newRow("declared past the end") << QByteArray("fe dc ba 00 e6 00 09 00 07 ef") << false << false << 0
                                           << 0 << QByteArray();
    QTest::newRow("bad start") << QByteArray("fe dc bb 00 e6 00 02 00 07 ef") << false << false << 0 << 0
                               << QByteArray();
    QTest::newRow("bad end") << QByteArray("fe dc ba 00 e6 00 02 00 07 ee") << false << false << 0 << 0
                             << QByteArray();
}

void TstCorantFrames::parseUpdateFrame()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, ok);
    const Bytes b = hex(frame.constData());
    ParsedUpdateFrame p;
    // The namespace is needed because the slot has the same name and would hide the library
    // function.
    QCOMPARE(Corant::parseUpdateFrame(b.data(), b.size(), p), ok);
    // In rejected rows the remaining columns are only fillers, and the parsed fields are not
    // looked at.
    if (!ok)
        return;
    QFETCH(bool, isResponse);
    QFETCH(int, sn);
    QFETCH(int, status);
    QFETCH(QByteArray, payload);
    QCOMPARE(p.isResponse, isResponse);
    QCOMPARE(int(p.sn), sn);
    QCOMPARE(int(p.status), status);
    QCOMPARE(toHex(Bytes(p.data, p.data + p.length)), payload);
}

void TstCorantFrames::deframer()
{
    // One deframer serves the whole test, so bytes left over from one step feed the next. Each
    // step has to leave it ready for the one that follows.
    LinkDeframer d;
    auto feed = [&](const char *h) {
        const Bytes b = hex(h);
        return d.feed(b.data(), b.size());
    };

    // A frame split over two reports arrives once, after the second.
    QVERIFY(feed("00 00 4a 4c 20 00 00 04 00 01 02").empty()); // leading junk, frame incomplete
    // The frame ends at ed. The zeros after it are report padding and must not disturb the next
    // frame.
    auto got = feed("03 ed 00 00");
    QCOMPARE(got.size(), std::size_t(1));
    QCOMPARE(got[0]->channel, 2);
    QCOMPARE(got[0]->opcode, 0);
    QCOMPARE(toHex(got[0]->data), QByteArray("01 02 03"));

    // Two frames in one report, in order; the channel's low nibble is ignored.
    got = feed("4a 4c 1f 00 00 01 02 ed 4a 4c 10 00 00 02 05 00 ed");
    QCOMPARE(got.size(), std::size_t(2));
    QCOMPARE(got[0]->opcode, 2);
    QCOMPARE(got[0]->channel, 1);
    QCOMPARE(got[1]->opcode, 5);
    QCOMPARE(toHex(got[1]->data), QByteArray("00"));

    // A lone 0x4A at the end of a report is kept for the next one.
    QVERIFY(feed("00 00 00 4a").empty());
    got = feed("4c 10 00 00 01 06 ed");
    QCOMPARE(got.size(), std::size_t(1));
    QCOMPARE(got[0]->opcode, 6);

    // Length 0: seven bytes, the end marker read as the opcode, no data.
    got = feed("4a 4c 30 00 00 00 ed 00");
    QCOMPARE(got.size(), std::size_t(1));
    QCOMPARE(got[0]->opcode, 0xED);
    QVERIFY(got[0]->data.empty());

    // A bad end marker costs exactly its declared length; the next frame survives.
    QVERIFY(feed("4a 4c 10 00 00 01 02 ee").empty());
    got = feed("4a 4c 10 00 00 01 02 ed");
    QCOMPARE(got.size(), std::size_t(1));

    // A frame longer than one report spans three.
    Bytes payload(130);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i);
    const Bytes frame = makeLinkFrame(3, 0, payload.data(), payload.size())->bytes;
    std::vector<PackagePtr> all;
    for (std::size_t at = 0; at < frame.size(); at += 64) {
        // The frame is 130 + 8 = 138 bytes, so the pieces are 64, 64 and 10 bytes. The last report
        // is zero-filled after its 10 bytes, as on the wire.
        Bytes report(64, 0);
        std::copy(frame.begin() + static_cast<long>(at),
                  frame.begin() + static_cast<long>(std::min(frame.size(), at + 64)), report.begin());
        for (auto &p : d.feed(report.data(), report.size()))
            all.push_back(p);
    }
    QCOMPARE(all.size(), std::size_t(1));
    QVERIFY(all[0]->data == payload);
}

void TstCorantFrames::targetInfoWalk_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("expected"); // "start" means unchanged from all-true start
    QTest::addColumn<bool>("startAllTrue");

    // Each entry is a length, a type and its values, with the length counting the type. Here 03 08
    // 00 01 gives type 8 the values 0 and 1, so the first flag is false and the second true. Then
    // 02 09 01 gives type 9 a nonzero value, so the third is false.
    QTest::newRow("loader wanted") << QByteArray("03 08 00 01 02 09 01") << "010" << false;
    QTest::newRow("empty leaves the record") << QByteArray("") << "111" << true;
    QTest::newRow("two bytes are not read") << QByteArray("03 08") << "111" << true;
    // Type 8 needs two value bytes. With one it sets no flag, even though that byte is 1, and the
    // walk goes on to the type 9 entry.
    QTest::newRow("type 8 with one value byte") << QByteArray("02 08 01 02 09 00") << "001" << false;
    // The first entry claims five bytes where three remain, so its values are not used, although
    // both are 1.
    QTest::newRow("entry past the end stops") << QByteArray("05 08 01 01") << "000" << false;
    // An unknown type is stepped over by its own length, which brings the walk to the type 8 entry
    // behind it.
    QTest::newRow("other types skipped") << QByteArray("02 07 05 03 08 01 00") << "100" << false;
    QTest::newRow("tlv9 zero") << QByteArray("02 09 00") << "001" << false;
}

void TstCorantFrames::targetInfoWalk()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, expected);
    QFETCH(bool, startAllTrue);
    TargetInfo info;
    if (startAllTrue)
        info = TargetInfo{true, true, true};
    const Bytes b = hex(payload.constData());
    readTargetInfo(b.data(), b.size(), info);
    const QString got = QString("%1%2%3").arg(int(info.tlv8FirstIsOne)).arg(int(info.tlv8SecondIsOne)).arg(int(info.tlv9FirstIsZero));
    QCOMPARE(got, expected);
}

void TstCorantFrames::e1SampleData_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("rand");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("sresAco");

    QTest::newRow("set 1") << QByteArray("00000000000000000000000000000000") << QByteArray("00000000000000000000000000000000")
                           << QByteArray("000000000000") << QByteArray("056c0fe648afcdd4bd40fef76693b113");
    QTest::newRow("set 2") << QByteArray("1573426815c66e56eb74d41f7be26374") << QByteArray("bc3f30689647c8d7c5a03ca80a91eceb")
                           << QByteArray("7ca89b233c2d") << QByteArray("8d5205c53ed75df4abd9af638d144e94");
    QTest::newRow("set 3") << QByteArray("45298d06e46bac21421ddfbed94c032b") << QByteArray("0891caee063f5da1809577ff94ccdcfb")
                           << QByteArray("c62f19f6ce98") << QByteArray("00507e5f2a5f19fbf60907e69f39ca9f");
    QTest::newRow("set 4") << QByteArray("35949a914225fabad91995d226de1d92") << QByteArray("0ecd61782b4128480c05dc45542b1b8c")
                           << QByteArray("f428f0e624b3") << QByteArray("80e5629ca6fe4dcde3924611d3cc6ba1");
}

void TstCorantFrames::e1SampleData()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, rand);
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, sresAco);
    // All 16 output bytes are compared as one string. The address is 6 bytes, where the key and
    // the random value are 16 each.
    const Block16 out = AuthCipher::e1(arr<16>(key.constData()), arr<16>(rand.constData()), arr<6>(address.constData()));
    QCOMPARE(toHex(Bytes(out.begin(), out.end())).replace(' ', ""), sresAco);

    // The configured values feed computeAuthResponse the same way.
    AuthSettings s;
    s.key = arr<16>(key.constData());
    s.address = arr<6>(address.constData());
    // Installs the values for the whole process. computeAuthResponse takes only the random value
    // and gets key and address from there, so it must match the direct call.
    AuthSettings::setCurrent(s);
    QVERIFY(computeAuthResponse(arr<16>(rand.constData())) == out);
    // Removes the override, so the next row and later tests do not inherit this key.
    AuthSettings::setCurrent(std::nullopt);
}

void TstCorantFrames::authAnswer()
{
    AuthSettings s;
    s.key = arr<16>("1573426815c66e56eb74d41f7be26374");
    s.address = arr<6>("7ca89b233c2d");
    AuthSettings::setCurrent(s);
    // Byte 0 and everything after byte 16 do not matter.
    Bytes message = hex("7f bc3f30689647c8d7c5a03ca80a91eceb 99 98");
    const auto a1 = makeAuthAnswer(message.data());
    message[0] = 0x00;
    message[17] = 0x00;
    const auto a2 = makeAuthAnswer(message.data());
    QVERIFY(a1 == a2);
    // The answer is 17 bytes: a leading 01, then the 16-byte result that the "set 2" row expects
    // for the same key, address and random value.
    QCOMPARE(toHex(Bytes(a1.begin(), a1.end())).replace(' ', ""), QByteArray("018d5205c53ed75df4abd9af638d144e94"));
    // The override must be gone before the checks on current() further down, which are about
    // values taken from the environment.
    AuthSettings::setCurrent(std::nullopt);

    // The environment supplies the values; malformed hex is ignored.
    qputenv("CORANT_AUTH_KEY", "1573426815c66e56eb74d41f7be26374");
    qputenv("CORANT_AUTH_ADDRESS", "7ca89b233c2d");
    // Not valid hex, so the ack keeps the value of a default-constructed AuthSettings, while the
    // two good variables still take effect.
    qputenv("CORANT_AUTH_ACK", "zz");
    const AuthSettings env = AuthSettings::fromEnvironment();
    QVERIFY(env.key == s.key);
    QVERIFY(env.address == s.address);
    QVERIFY(env.ack == AuthSettings{}.ack);
    // Handshakes read it once, not each time.
    AuthSettings::forgetEnvironment();
    QVERIFY(AuthSettings::current().key == s.key);
    // Changed after the first read, so the old key must still come back. Only forgetEnvironment
    // makes the library look again.
    qputenv("CORANT_AUTH_KEY", "00112233445566778899aabbccddeeff");
    QVERIFY(AuthSettings::current().key == s.key);
    // Forgetting and unsetting belong together: a cached key would outlive the variable, and a
    // remaining variable would be read again later.
    AuthSettings::forgetEnvironment();
    qunsetenv("CORANT_AUTH_KEY");
    qunsetenv("CORANT_AUTH_ADDRESS");
    qunsetenv("CORANT_AUTH_ACK");
}

void TstCorantFrames::utf16()
{
    const char *text = "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x8e\xa7";
    const auto w = utf8ToWide(text, std::strlen(text));
    // The last character, f0 9f 8e a7, is U+1F3A7 and needs a surrogate pair. Subtracting 0x10000
    // leaves 0xF3A7; its upper ten bits, 0x3C, give 0xD83C and its lower ten, 0x3A7, give 0xDFA7.
    const std::vector<std::uint16_t> expected{0x61, 0xE9, 0x4E2D, 0xD83C, 0xDFA7};
    QVERIFY(w == expected);
    // ff can never start a sequence, and c3 lacks its second byte because the given length ends
    // there. Each becomes one replacement unit, 0xFFFD, and the valid "a" before them is kept.
    const char *bad = "a\xff\xc3";
    const auto b = utf8ToWide(bad, 3);
    QVERIFY((b == std::vector<std::uint16_t>{0x61, 0xFFFD, 0xFFFD}));
    QVERIFY(utf8ToWide("", 0).empty());
}

QTEST_GUILESS_MAIN(TstCorantFrames)
#include "tst_CorantFrames.moc"
