/*
 * Table-driven Qt tests for turning equalizer presets into the integer EQData sent to a headset.
 * The cases feed plain lists and official, custom and cloud presets into the mapper, then compare
 * the index, the ten bands and the total gain that come out. The sources share scaling and limits
 * but differ in how the index is chosen and in what unreadable text becomes. Qt Test runs a _data
 * slot first and then calls the slot of the same name once per row. The cases share no state, so
 * their order does not matter.
 */
#include "eq/EQPayloadMapper.h"
#include "eq/EQPresetDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <limits>

using namespace EQPayloadMapper;
using HeadsetProtocol::EQData;

namespace {

// A parse error is only logged and the result is then an empty object, so a broken fixture shows
// up as a warning followed by failed comparisons in the calling test.
QJsonObject object(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
    if (error.error != QJsonParseError::NoError)
        qWarning() << "bad fixture" << error.errorString();
    return o;
}

// JSON text has no way to write infinity or NaN as a number, so these go in as doubles, bypassing
// the parser.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

class TestPayloadMapper : public QObject
{
    Q_OBJECT
private slots:
    void bandConversion_data();
    void bandConversion();
    void paddingAndTruncation();
    void officialIndex_data();
    void officialIndex();
    void officialGainsGivenAsText();
    void customIndex_data();
    void customIndex();
    void customLooseArrays();
    void cloudPreset();
    void nonFiniteTextGivesDefaults_data();
    void nonFiniteTextGivesDefaults();
    void nonFiniteNumbersGiveDefaults();
    void filterTypes_data();
    void filterTypes();
    void stringArrays();
    void defaultSlotDocumentEncodes();
    void invalidIndexFails();
};

// The rows fix the scales and limits of the wire values: whole Hz from 20 to 20000, gain in
// hundredths of a dB up to 12 dB either way, Q in hundredths from 0.10 to 10.00, and total gain in
// tenths of a dB up to 12 dB either way.
void TestPayloadMapper::bandConversion_data()
{
    QTest::addColumn<double>("freq");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("q");
    QTest::addColumn<double>("total");
    QTest::addColumn<int>("wireFreq");
    QTest::addColumn<int>("wireGain");
    QTest::addColumn<int>("wireQ");
    QTest::addColumn<int>("wireTotal");

    // 31.5 Hz rounds to 32, and a total gain of 1.25 becomes 12.5 tenths, which rounds to 13.
    QTest::newRow("rounds half up") << 31.5 << 0.5 << 0.7 << 1.25 << 32 << 50 << 70 << 13;
    // -1.25 becomes -12.5 tenths and must give -13. Rounding by adding 0.5 and taking the floor
    // would give -12.
    QTest::newRow("rounds half away below 0") << 1000.0 << -2.5 << 1.0 << -1.25 << 1000 << -250 << 100 << -13;
    // Q 0.005 scales to 0.5 and is raised to the limit of 10; a total gain of -12.35 scales to
    // -123.5 and is held at -120.
    QTest::newRow("clamped low") << 19.4 << -15.0 << 0.005 << -12.35 << 20 << -1200 << 10 << -120;
    QTest::newRow("clamped high") << 25000.0 << 12.5 << 15.0 << 13.0 << 20000 << 1200 << 1000 << 120;
    // These values fit neither quint16 nor qint16, so the limit has to be applied while the value
    // is still a double; converting an out-of-range double to an integer is undefined in C++.
    QTest::newRow("huge finite clamps") << 1e12 << 1e300 << -1e300 << 1e308 << 20000 << 1200 << 10 << 120;
    // Multiplying the largest double by 100 overflows to infinity, yet the limits are expected
    // here and not the defaults. Whether a value is finite must therefore be judged on the input,
    // not on the scaled result.
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << -std::numeric_limits<double>::max()
                                    << std::numeric_limits<double>::max() << -std::numeric_limits<double>::max()
                                    << 20000 << -1200 << 1000 << -120;
    // Infinity counts as no value at all, so it is not clamped: a gain of plus infinity gives 0,
    // not 1200.
    QTest::newRow("not finite takes defaults") << kNaN << kInf << -kInf << kNaN << 1000 << 0 << 70 << 0;
}

void TestPayloadMapper::bandConversion()
{
    QFETCH(double, freq);
    QFETCH(double, gain);
    QFETCH(double, q);
    QFETCH(double, total);
    QFETCH(int, wireFreq);
    QFETCH(int, wireGain);
    QFETCH(int, wireQ);
    QFETCH(int, wireTotal);

    QString error;
    const auto eq = mapPresetToEqData(1, {freq}, {gain}, {q}, {"Peaking"}, total, &error);
    // A failed QVERIFY2 returns from the test, which keeps the lines below from dereferencing an
    // empty optional.
    QVERIFY2(eq, qPrintable(error));
    QCOMPARE(eq->frequencies[0], quint16(wireFreq));
    QCOMPARE(eq->gains[0], qint16(wireGain));
    QCOMPARE(eq->qValues[0], quint16(wireQ));
    QCOMPARE(eq->totalGain, qint16(wireTotal));
    QVERIFY(error.isEmpty());
}

void TestPayloadMapper::paddingAndTruncation()
{
    // Three bands are given and the other seven must be filled in. The types arrive as numeric
    // text, and a null error pointer is allowed.
    const auto three = mapPresetToEqData(5, {100, 200, 300}, {1, 2, 3}, {1, 1, 1}, {"2", "3", "4"}, 0, nullptr);
    QVERIFY(three);
    QCOMPARE(three->bandCount, quint8(10));
    // Added bands sit at 1000 Hz with gain 0, Q 0.70 and type 1, so they leave the sound flat.
    QCOMPARE(three->frequencies, QList<quint16>({100, 200, 300, 1000, 1000, 1000, 1000, 1000, 1000, 1000}));
    QCOMPARE(three->gains.mid(3), QList<qint16>(7, 0));
    QCOMPARE(three->qValues.mid(3), QList<quint16>(7, 70));
    QCOMPARE(three->filterTypes, QList<quint8>({2, 3, 4, 1, 1, 1, 1, 1, 1, 1}));

    QList<double> twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << i * 100.0;
    // Twelve entries running from 100 to 1200 are cut after the tenth, while the empty Q and type
    // lists are filled with defaults.
    const auto cut = mapPresetToEqData(5, twelve, twelve, {}, {}, 0, nullptr);
    QVERIFY(cut);
    QCOMPARE(cut->frequencies.size(), 10);
    QCOMPARE(cut->frequencies.last(), quint16(1000));
    // A frequency of 1000 could also come from padding. The gain proves that the tenth entry was
    // kept: 1000 dB is clamped to 1200, where padding would give 0.
    QCOMPARE(cut->gains.last(), qint16(1200));

    // Lists without entries are no error as long as the index is valid; the result is ten default
    // bands.
    const auto empty = mapPresetToEqData(255, {}, {}, {}, {}, 0, nullptr);
    QVERIFY(empty);
    QCOMPARE(empty->frequencies, QList<quint16>(10, 1000));
}

// An official preset takes its index from the text of its gain field, clamped to 1 to 99. Text
// that is not a whole number fails the mapping instead of falling back to some index.
void TestPayloadMapper::officialIndex_data()
{
    QTest::addColumn<QString>("gain");
    QTest::addColumn<int>("index"); // -1: fails
    QTest::newRow("trimmed") << " 12 " << 12;
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("above 99") << "150" << 99;
    QTest::newRow("negative") << "-3" << 1;
    QTest::newRow("plus sign") << "+7" << 7;
    // The text must be read in a type wider than 32 bits, or the number would fail to parse before
    // it could be clamped to 99.
    QTest::newRow("beyond 32 bits") << "99999999999" << 99;
    QTest::newRow("fraction") << "7.5" << -1;
    // Even a fraction of zero is refused, since the text has to be an integer and not just have an
    // integral value.
    QTest::newRow("5.0") << "5.0" << -1;
    QTest::newRow("text") << "abc" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestPayloadMapper::officialIndex()
{
    QFETCH(QString, gain);
    QFETCH(int, index);
    EarphoneApi::EQEffect effect;
    effect.gain = gain;
    QString error;
    const auto eq = mapOfficialPresetToEqData(effect, &error);
    if (index < 0) {
        QVERIFY(!eq);
        QCOMPARE(error, QStringLiteral("official gain field is not a valid integer index"));
    } else {
        QVERIFY(eq);
        QCOMPARE(int(eq->index), index);
    }
    // Passing null for the error must not change the outcome, on success or on failure.
    QVERIFY(mapOfficialPresetToEqData(effect, nullptr).has_value() == (index >= 0));
}

void TestPayloadMapper::officialGainsGivenAsText()
{
    // The arrays mix numbers with numeric text, some of it padded with blanks, to show that both
    // forms end up as the same kind of value.
    const EarphoneApi::EQEffect effect = EarphoneApi::EQEffect::fromJson(object(R"({
        "id": 8, "gain": "3", "freq": ["100", 200.4, "31.5"], "sound": ["1.5", "-2.25", " 6 "],
        "q": ["1", "0.5", 2], "type": ["Peaking", "Low Shelf", "0x5"], "main_gain": " -3.5 "})"));
    const auto eq = mapOfficialPresetToEqData(effect, nullptr);
    QVERIFY(eq);
    QCOMPARE(eq->index, quint8(3));
    QCOMPARE(eq->frequencies.mid(0, 3), QList<quint16>({100, 200, 32}));
    QCOMPARE(eq->gains.mid(0, 3), QList<qint16>({150, -225, 600}));
    QCOMPARE(eq->qValues.mid(0, 3), QList<quint16>({100, 50, 200}));
    // Names and hexadecimal text both work: Low Shelf is code 4 and 0x5 is read as 5.
    QCOMPARE(eq->filterTypes.mid(0, 3), QList<quint8>({1, 4, 5}));
    QCOMPARE(eq->totalGain, qint16(-35));
}

// A custom preset has index 100 plus its sort value, with sort clamped to 0 to 9. Unlike the
// official index, a sort that cannot be used counts as 0 and does not fail the mapping.
void TestPayloadMapper::customIndex_data()
{
    QTest::addColumn<QByteArray>("sort"); // JSON text of the value, empty: no key
    QTest::addColumn<int>("index");
    QTest::newRow("3") << QByteArray("3") << 103;
    QTest::newRow("3.9 drops the fraction") << QByteArray("3.9") << 103;
    QTest::newRow("-0.5") << QByteArray("-0.5") << 100;
    // Text is accepted as well as numbers: 12 is clamped to 9, which gives 109.
    QTest::newRow("text 12") << QByteArray("\"12\"") << 109;
    QTest::newRow("text padded") << QByteArray("\" 4 \"") << 104;
    QTest::newRow("-1") << QByteArray("-1") << 100;
    QTest::newRow("text x") << QByteArray("\"x\"") << 100;
    QTest::newRow("true") << QByteArray("true") << 100;
    QTest::newRow("missing") << QByteArray() << 100;
    // 1e300 is far outside the int range, so it has to be limited before conversion to still give
    // 109.
    QTest::newRow("huge") << QByteArray("1e300") << 109;
    QTest::newRow("huge negative") << QByteArray("-1e300") << 100;
}

void TestPayloadMapper::customIndex()
{
    QFETCH(QByteArray, sort);
    QFETCH(int, index);
    const QByteArray json = sort.isEmpty() ? QByteArray("{}") : "{\"sort\": " + sort + "}";
    const auto eq = mapCustomPresetJsonToEqData(object(json), nullptr);
    QVERIFY(eq);
    QCOMPARE(int(eq->index), index);
}

void TestPayloadMapper::customLooseArrays()
{
    const QJsonObject doc = object(R"({"freq": [31, null, "125", "abc"], "q": ["abc", true, 2],
        "sound": "6", "type": [3, "LowPass"], "main_gain": "2.5"})");
    // Null is skipped and leaves no gap, so the later entries move up by one, while unreadable
    // text keeps its place as 0.
    QCOMPARE(readJsonNumberArray(doc, "freq"), QList<double>({31, 125, 0}));
    const auto eq = mapCustomPresetJsonToEqData(doc, nullptr);
    QVERIFY(eq);
    // The unreadable third frequency counts as 0 and is clamped to 20. It does not become the
    // default of 1000, which starts with the padding in the fourth band.
    QCOMPARE(eq->frequencies, QList<quint16>({31, 125, 20, 1000, 1000, 1000, 1000, 1000, 1000, 1000}));
    // "abc" in a custom file reads as 0, clamped to the lowest Q.
    QCOMPARE(eq->qValues.mid(0, 3), QList<quint16>({10, 200, 70}));
    // The sound value is a string and not an array, so it supplies no gains and the ten bands stay
    // at 0.
    QCOMPARE(eq->gains, QList<qint16>(10, 0));
    QCOMPARE(eq->filterTypes.mid(0, 3), QList<quint8>({3, 2, 1}));
    QCOMPARE(eq->totalGain, qint16(25));
}

void TestPayloadMapper::cloudPreset()
{
    EarphoneApi::CloudEQItem item;
    // Unreadable text in a cloud preset gives the band's default, not 0 as in a custom document: x
    // becomes 1000 Hz, not the lower limit of 20.
    item.freq = {" 250 ", "x"};
    item.sound = {"3", "loud"};
    item.q = {"abc", "2"};
    item.type = {"High Shelf", ""};
    item.main_gain = -4;
    const auto eq = mapCloudPresetToEqData(item, nullptr);
    QVERIFY(eq);
    // Cloud presets carry no slot of their own and get the fixed index 255.
    QCOMPARE(eq->index, quint8(255));
    QCOMPARE(eq->frequencies.mid(0, 2), QList<quint16>({250, 1000}));
    QCOMPARE(eq->gains.mid(0, 2), QList<qint16>({300, 0}));
    QCOMPARE(eq->qValues.mid(0, 2), QList<quint16>({70, 200}));
    QCOMPARE(eq->filterTypes.mid(0, 2), QList<quint8>({5, 1}));
    QCOMPARE(eq->totalGain, qint16(-40));
}

void TestPayloadMapper::nonFiniteTextGivesDefaults_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("nan") << "nan";
    QTest::newRow("inf") << "inf";
    QTest::newRow("-inf") << " -inf ";
    // The exponent exceeds the range of a double, so this number must be treated like the text inf
    // and not be clamped.
    QTest::newRow("1e400") << "1e400";
    QTest::newRow("-1e400") << "-1e400";
}

void TestPayloadMapper::nonFiniteTextGivesDefaults()
{
    QFETCH(QString, text);

    EarphoneApi::CloudEQItem item;
    item.freq = item.sound = item.q = {text};
    item.type = {"1"};
    const auto cloud = mapCloudPresetToEqData(item, nullptr);
    QVERIFY(cloud);
    QCOMPARE(cloud->frequencies[0], quint16(1000));
    QCOMPARE(cloud->gains[0], qint16(0));
    QCOMPARE(cloud->qValues[0], quint16(70));

    // The sort value is valid on purpose: the expected index of 102 shows that bad band values do
    // not disturb it.
    const QJsonObject doc{{"freq", QJsonArray{text}}, {"sound", QJsonArray{text}}, {"q", QJsonArray{text}},
                          {"type", QJsonArray{"1"}}, {"main_gain", text}, {"sort", 2}};
    const auto custom = mapCustomPresetJsonToEqData(doc, nullptr);
    QVERIFY(custom);
    QCOMPARE(custom->index, quint8(102));
    QCOMPARE(custom->frequencies[0], quint16(1000));
    QCOMPARE(custom->gains[0], qint16(0));
    QCOMPARE(custom->qValues[0], quint16(70));
    QCOMPARE(custom->totalGain, qint16(0));

    EarphoneApi::EQEffect effect;
    effect.gain = QStringLiteral("4");
    // The official structure already holds doubles, so non-finite values are put in directly and
    // not as text.
    effect.freq = {kNaN};
    effect.sound = {kInf};
    effect.q = {-kInf};
    effect.main_gain = kNaN;
    const auto official = mapOfficialPresetToEqData(effect, nullptr);
    QVERIFY(official);
    QCOMPARE(official->frequencies[0], quint16(1000));
    QCOMPARE(official->gains[0], qint16(0));
    QCOMPARE(official->qValues[0], quint16(70));
    QCOMPARE(official->totalGain, qint16(0));
}

void TestPayloadMapper::nonFiniteNumbersGiveDefaults()
{
    // Built in memory, a document can hold numbers no file can.
    const QJsonObject doc{{"freq", QJsonArray{kNaN, kInf, 1e300}}, {"sound", QJsonArray{-kInf, kNaN, -1e300}},
                          {"q", QJsonArray{kInf, kNaN, 1e300}}, {"main_gain", kInf}, {"sort", kNaN}};
    const auto eq = mapCustomPresetJsonToEqData(doc, nullptr);
    QVERIFY(eq);
    QCOMPARE(eq->index, quint8(100));
    // 1e300 is finite and so is clamped to 20000, while NaN and infinity in the same array become
    // 1000.
    QCOMPARE(eq->frequencies.mid(0, 3), QList<quint16>({1000, 1000, 20000}));
    QCOMPARE(eq->gains.mid(0, 3), QList<qint16>({0, 0, -1200}));
    QCOMPARE(eq->qValues.mid(0, 3), QList<quint16>({70, 70, 1000}));
    QCOMPARE(eq->totalGain, qint16(0));
}

// Case and blanks do not matter in names, and numeric text counts when it lies from 1 to 5.
// Everything else in these rows falls back to 1, Peaking.
void TestPayloadMapper::filterTypes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("peaking") << "peaking" << 1;
    QTest::newRow("LOW SHELF padded") << "  LOW SHELF  " << 4;
    QTest::newRow("HighShelf") << "HighShelf" << 5;
    QTest::newRow("lowpass") << "lowpass" << 2;
    QTest::newRow("High Pass") << "High Pass" << 3;
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("0x2") << "0x2" << 2;
    QTest::newRow("octal 04") << "04" << 4;
    // A leading 0 makes the text octal, so 010 is 8, which is outside the range. Read as decimal
    // it would be 10 and give the same code, whereas 0x2 above needs the prefix.
    QTest::newRow("010 is eight") << "010" << 1;
    QTest::newRow("0") << "0" << 1;
    QTest::newRow("6") << "6" << 1;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("Notch") << "Notch" << 1;
    // Blanks are dropped from names but hyphens are not, so this matches no known type.
    QTest::newRow("Low-Pass") << "Low-Pass" << 1;
}

void TestPayloadMapper::filterTypes()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(int(filterTypeCode(text)), code);
}

void TestPayloadMapper::stringArrays()
{
    const QJsonObject doc = object(R"({"type": [" Peaking ", 2, 0.5, true, null, 0.1234567890123456], "x": "Peaking"})");
    // Strings keep their blanks, numbers turn into text with at most 15 significant digits, and
    // true and null are skipped.
    QCOMPARE(readJsonStringArray(doc, "type"), QStringList({" Peaking ", "2", "0.5", "0.123456789012346"}));
    QVERIFY(readJsonStringArray(doc, "x").isEmpty());
    QVERIFY(readJsonNumberArray(doc, "missing").isEmpty());
    QCOMPARE(parseLooseDouble(" 2.5 ", 9), 2.5);
    // The whole text has to be a number; trailing characters give the fallback, not the part that
    // could be read.
    QCOMPARE(parseLooseDouble("2.5x", 9), 9.0);
}

void TestPayloadMapper::defaultSlotDocumentEncodes()
{
    // The file a new custom slot gets: ten flat Peaking bands, no total
    // gain, so the headset payload is six items of 84 bytes.
    const QJsonObject doc = EQPresetDocument::buildDefaultPresetJson(QString(), 4);
    const auto eq = mapCustomPresetJsonToEqData(doc, nullptr);
    QVERIFY(eq);
    QCOMPARE(eq->index, quint8(104));
    QCOMPARE(eq->frequencies, QList<quint16>({31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000}));
    QCOMPARE(eq->qValues, QList<quint16>(10, 70));
    QCOMPARE(eq->filterTypes, QList<quint8>(10, 1));
    QCOMPARE(eq->toTlv().size(), 84);

    QJsonObject withGain = doc;
    // A total gain other than 0 adds an item of three bytes, taking the payload from 84 to 87.
    withGain.insert("main_gain", -2);
    QCOMPARE(mapCustomPresetJsonToEqData(withGain, nullptr)->toTlv().size(), 87);
}

void TestPayloadMapper::invalidIndexFails()
{
    // These values lie just outside the accepted indexes, which run from 1 to 155 with 255 beside
    // them. The empty lists cannot be the cause of failure, because they succeed with 155 below.
    for (quint8 index : {quint8(0), quint8(156), quint8(254)}) {
        QString error;
        QVERIFY(!mapPresetToEqData(index, {}, {}, {}, {}, 0, &error));
        QCOMPARE(error, QStringLiteral("EQData validate failed after mapping"));
        QVERIFY(!mapPresetToEqData(index, {}, {}, {}, {}, 0, nullptr));
    }
    QVERIFY(mapPresetToEqData(155, {}, {}, {}, {}, 0, nullptr));
}

// The test class is declared in a .cpp file, so the moc output has to be included below it for the
// Q_OBJECT code to be built.
QTEST_GUILESS_MAIN(TestPayloadMapper)
#include "tst_EQPayloadMapper.moc"
