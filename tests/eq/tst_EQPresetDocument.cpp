/*
 * Tests the JSON form of custom equalizer slots: writing bands to a document, reading them back,
 * and handling the names of filters and slots. Written documents hold ten bands as text in
 * parallel arrays. Reading accepts text or numbers, fills short arrays up to ten, and rejects the
 * whole document when a required array is unusable. Slot indexes count from 0 while the names
 * shown count from 1, and a default name is left out of the document so that it can be derived
 * from the index.
 */
#include "eq/EQPresetDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace EQPresetDocument;

namespace {

// Malformed JSON is not reported here; it gives an empty object, and the checks that use it then
// fail.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// An entry that is not a string turns into an empty text, so comparing the result also proves that
// the numbers were written as strings.
QStringList texts(const QJsonValue &array)
{
    QStringList out;
    for (const QJsonValue &v : array.toArray())
        out.append(v.toString());
    return out;
}

} // namespace

class TestPresetDocument : public QObject
{
    Q_OBJECT
private slots:
    void filterTypes_data();
    void filterTypes();
    void numberFormats();
    void defaultDocument();
    void buildFromBands();
    void parseBands_data();
    void parseBands();
    void parseTypesAndEmptyBands();
    void truncation_data();
    void truncation();
    void slotNames();
};

// An unsupported text still has a code and a display name, so callers must ask
// isSupportedFilterType when they need to tell a real match from a fallback.
void TestPresetDocument::filterTypes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("display");

    QTest::newRow("blank") << "  " << true << 1 << "Peaking";
    QTest::newRow("peaking") << "peaking" << true << 1 << "Peaking";
    QTest::newRow("LOW SHELF padded") << "  LOW SHELF " << true << 4 << "Low Shelf";
    QTest::newRow("high pass") << "High Pass" << true << 3 << "High Pass";
    QTest::newRow("code 5") << "5" << true << 5 << "High Shelf";
    QTest::newRow("code 2 padded") << " 2 " << true << 2 << "Low Pass";
    // Numeric text outside 1 to 5 is unsupported but goes to the nearest code: 6 becomes 5 and 0
    // becomes 1.
    QTest::newRow("code 6") << "6" << false << 5 << "High Shelf";
    QTest::newRow("code 0") << "0" << false << 1 << "Peaking";
    // Names need their blank here, in contrast to filterTypeCode in EQPayloadMapper, which takes
    // HighShelf.
    QTest::newRow("no blank in name") << "LowShelf" << false << 1 << "Peaking";
    QTest::newRow("notch") << "Notch" << false << 1 << "Peaking";
}

void TestPresetDocument::filterTypes()
{
    QFETCH(QString, text);
    QFETCH(bool, supported);
    QFETCH(int, code);
    QFETCH(QString, display);
    QCOMPARE(isSupportedFilterType(text), supported);
    QCOMPARE(filterTypeCodeFromName(text), code);
    QCOMPARE(filterTypeDisplayName(text), display);
}

void TestPresetDocument::numberFormats()
{
    QCOMPARE(formatFrequency(31), QStringLiteral("31"));
    QCOMPARE(formatFrequency(62.5), QStringLiteral("62.5"));
    // Rounding to one decimal comes before the trailing zero is dropped: 999.96 becomes 1000.0 and
    // then 1000.
    QCOMPARE(formatFrequency(999.96), QStringLiteral("1000"));
    QCOMPARE(formatGain(-3.5), QStringLiteral("-3.5"));
    QCOMPARE(formatGain(6), QStringLiteral("6"));
    // -0.01 rounds to a negative zero, whose minus sign must not reach the text.
    QCOMPARE(formatGain(-0.01), QStringLiteral("0"));
    // Q keeps two decimals even when the last is 0, unlike frequency and gain.
    QCOMPARE(formatQ(0.7), QStringLiteral("0.70"));
    QCOMPARE(formatQ(1.414), QStringLiteral("1.41"));
}

void TestPresetDocument::defaultDocument()
{
    const QJsonObject doc = buildDefaultPresetJson(QString(), 6);
    QCOMPARE(texts(doc["freq"]), QStringList({"31", "62", "125", "250", "500", "1000", "2000", "4000", "8000", "16000"}));
    QCOMPARE(texts(doc["q"]), QStringList(10, "0.70"));
    QCOMPARE(texts(doc["sound"]), QStringList(10, "0"));
    QCOMPARE(texts(doc["type"]), QStringList(10, "1"));
    // The fallback of -1 makes an absent key fail, which a fallback of 0 would hide. The sort
    // check below works the same way.
    QCOMPARE(doc["main_gain"].toDouble(-1), 0.0);
    QCOMPARE(doc["sort"].toInt(-1), 6);
    QVERIFY(!doc.contains("name"));
    // Counting the keys catches extra ones: four arrays, main_gain and sort are all that may be
    // there.
    QCOMPARE(doc.size(), 6);
}

void TestPresetDocument::buildFromBands()
{
    // The values are frequency, gain, Q and type. The second band has frequency 0, which is
    // written as it is and not replaced.
    const QList<EQBandSlot> bands{{62.5, -3.5, 1.414, "Low Shelf"}, {0, 0, 0.7, "Peaking"}, {8000, 6, 2, "High Pass"}};
    const QJsonObject doc = buildPresetJson(bands, QStringLiteral("  A very long name for a slot  "), 2, false);
    // Outer blanks go first, then the name is cut. Latin letters and blanks cost 8 units each out
    // of 120, which leaves 15 characters.
    QCOMPARE(doc["name"].toString(), QStringLiteral("A very long nam"));
    QVERIFY(!doc.contains("sort"));
    // The fourth entry comes from padding: an unused band has frequency 0, Q 0.70 and type 1.
    QCOMPARE(texts(doc["freq"]).mid(0, 4), QStringList({"62.5", "0", "8000", "0"}));
    QCOMPARE(texts(doc["q"]).mid(0, 4), QStringList({"1.41", "0.70", "2.00", "0.70"}));
    QCOMPARE(texts(doc["sound"]).mid(0, 3), QStringList({"-3.5", "0", "6"}));
    QCOMPARE(texts(doc["type"]).mid(0, 4), QStringList({"4", "1", "3", "1"}));
    QCOMPARE(doc["freq"].toArray().size(), 10);
    // A name made of blanks is trimmed to nothing and not stored.
    QVERIFY(!buildPresetJson(bands, QStringLiteral("   "), 0, true).contains("name"));
}

// The four arrays must each be present and not empty, and frequency, Q and gain must be finite
// numbers or text that reads as such. One entry per array is enough.
void TestPresetDocument::parseBands_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");

    QTest::newRow("default") << QJsonDocument(buildDefaultPresetJson({}, 0)).toJson() << true;
    QTest::newRow("numbers") << QByteArray(R"({"freq":[100],"q":[1],"sound":[3],"type":[1]})") << true;
    QTest::newRow("missing q") << QByteArray(R"({"freq":[100],"sound":[3],"type":[1]})") << false;
    QTest::newRow("empty freq") << QByteArray(R"({"freq":[],"q":[1],"sound":[3],"type":[1]})") << false;
    QTest::newRow("freq as a string") << QByteArray(R"({"freq":"100","q":[1],"sound":[3],"type":[1]})") << false;
    QTest::newRow("freq not numeric") << QByteArray(R"({"freq":["loud"],"q":[1],"sound":[3],"type":[1]})") << false;
    QTest::newRow("freq nan text") << QByteArray(R"({"freq":["nan"],"q":[1],"sound":[3],"type":[1]})") << false;
    QTest::newRow("gain inf text") << QByteArray(R"({"freq":[100],"q":[1],"sound":["inf"],"type":[1]})") << false;
    QTest::newRow("q overflow text") << QByteArray(R"({"freq":[100],"q":["1e400"],"sound":[3],"type":[1]})") << false;
    QTest::newRow("q null") << QByteArray(R"({"freq":[100],"q":[null],"sound":[3],"type":[1]})") << false;
    QTest::newRow("gain true") << QByteArray(R"({"freq":[100],"q":[1],"sound":[true],"type":[1]})") << false;
    // Text for a type has to name a supported filter or code, whereas a number out of range is
    // accepted and clamped, as the row with 9 shows.
    QTest::newRow("type text 6") << QByteArray(R"({"freq":[100],"q":[1],"sound":[3],"type":["6"]})") << false;
    QTest::newRow("type unknown name") << QByteArray(R"({"freq":[100],"q":[1],"sound":[3],"type":["Notch"]})") << false;
    QTest::newRow("type number 9") << QByteArray(R"({"freq":[100],"q":[1],"sound":[3],"type":[9]})") << true;
    // The number exceeds the int range and must still count as an out-of-range code and not fail
    // the document.
    QTest::newRow("type number huge") << QByteArray(R"({"freq":[100],"q":[1],"sound":[3],"type":[1e30]})") << true;
    QTest::newRow("type null") << QByteArray(R"({"freq":[100],"q":[1],"sound":[3],"type":[null]})") << true;
    // Entries after the tenth are not examined, so the unreadable eleventh does no harm.
    QTest::newRow("beyond ten ignored") << QByteArray(R"({"freq":[1,2,3,4,5,6,7,8,9,10,"x"],"q":[1],"sound":[3],"type":[1]})") << true;
}

void TestPresetDocument::parseBands()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    EQSlotBands bands;
    // Starting from true proves that a failed parse resets the flag and does not just leave it
    // alone.
    bands.valid = true;
    QCOMPARE(parsePresetBands(QJsonDocument::fromJson(json).object(), bands), ok);
    QCOMPARE(bands.valid, ok);
    QCOMPARE(bands.freqs.size(), ok ? 10 : 0);
}

void TestPresetDocument::parseTypesAndEmptyBands()
{
    // The same object serves both documents, so the second parse has to replace the bands of the
    // first and not append to them.
    EQSlotBands bands;
    QVERIFY(parsePresetBands(object(R"({"freq":[250],"q":["1.5"],"sound":[-2],"type":[3]})"), bands));
    // Padding has frequency 0, and because its gain is 0 too it stays at 0 and gets no default
    // frequency.
    QCOMPARE(bands.freqs, QList<double>({250, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(bands.qs.mid(0, 2), QList<double>({1.5, 0.7}));
    QCOMPARE(bands.typeNames[0], QStringLiteral("High Pass"));
    QCOMPARE(bands.typeNames.mid(1), QStringList(9, "Peaking"));

    // Frequency 0 with a gain: placed at the band's default frequency.
    QVERIFY(parsePresetBands(object(R"({"freq":[0,-5],"q":[1],"sound":[4,2],"type":["LOW SHELF",9]})"), bands));
    // A negative frequency is treated like 0: with a gain of 2, -5 in the second band becomes 62,
    // the second default.
    QCOMPARE(bands.freqs.mid(0, 2), QList<double>({31, 62}));
    QCOMPARE(bands.gains.mid(0, 2), QList<double>({4, 2}));
    // Names come back in their standard spelling, and the number 9 is clamped to 5, High Shelf.
    QCOMPARE(bands.typeNames.mid(0, 2), QStringList({"Low Shelf", "High Shelf"}));
}

// A name may cost at most 120 units, with 8 for a Latin letter and 15 for a Chinese character.
// Text is kept up to the last character that still fits.
void TestPresetDocument::truncation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("20 latin") << "abcdefghijklmnopqrst" << "abcdefghijklmno";
    QTest::newRow("7 chinese") << "一二三四五六七" << "一二三四五六七";
    // Eight characters cost exactly 120 and fit; the ninth would make it 135.
    QTest::newRow("9 chinese") << "一二三四五六七八九" << "一二三四五六七八";
    QTest::newRow("mixed over budget") << "ab一二三四五六七" << "ab一二三四五六"; // 16 + 105 > 120
    // An emoji takes two UTF-16 units but costs 15 once, so eight fit. The cut must not fall
    // inside a pair, which would leave half a character.
    QTest::newRow("surrogate pairs count once") << "😀😀😀😀😀😀😀😀😀" << "😀😀😀😀😀😀😀😀";
    QTest::newRow("empty") << "" << "";
}

void TestPresetDocument::truncation()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(truncateDisplayName(text), expected);
}

void TestPresetDocument::slotNames()
{
    QCOMPARE(defaultSlotName(0), QStringLiteral("自定义1"));
    // Both the English and the Chinese form count as default names, blanks around them are
    // ignored, and the number must be the index plus one.
    QVERIFY(isDefaultSlotName(QStringLiteral(" Custom3 "), 2));
    QVERIFY(isDefaultSlotName(QStringLiteral("自定义3"), 2));
    QVERIFY(!isDefaultSlotName(QStringLiteral("Custom3"), 1));
    // The number does match index 10, yet this is not taken as a default name.
    QVERIFY(!isDefaultSlotName(QStringLiteral("Custom11"), 10));
    QVERIFY(!isDefaultSlotName(QStringLiteral("  "), 0));

    QJsonObject doc = object(R"({"name":"Custom2","sort":1})");
    // Custom2 is the default for index 1, so the key is removed and the displayed name comes from
    // the index again.
    normalizeSlotName(doc, 1);
    QVERIFY(!doc.contains("name"));
    QCOMPARE(slotDisplayName(1, doc), QStringLiteral("自定义2"));
    doc = object(R"({"name":"  Bass  "})");
    normalizeSlotName(doc, 1);
    // A name of the user's own stays in the document with its blanks; trimming happens when it is
    // displayed.
    QCOMPARE(doc["name"].toString(), QStringLiteral("  Bass  "));
    QCOMPARE(slotDisplayName(1, doc), QStringLiteral("Bass"));
}

QTEST_GUILESS_MAIN(TestPresetDocument)
#include "tst_EQPresetDocument.moc"
