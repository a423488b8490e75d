/*
 * Pins down how a preset record is read from JSON of uneven quality and how it is written back.
 * Each field has its own rule for values of the wrong kind: some convert, others fall back to an
 * empty text or 0, and none makes the reading fail. The tests parse text through read() or build
 * values directly, then compare the record's fields. The closing tests check which keys toJson
 * writes for an empty record and that fromJson restores what toJson wrote.
 */
#include "api/EQEffect.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using EarphoneApi::EQEffect;


namespace {

// Text that does not parse gives an empty object, and so a record of defaults; a typing mistake in
// a row's JSON would show up as default values, not as a parse error.
EQEffect read(const QByteArray &json)
{
    return EQEffect::fromJson(QJsonDocument::fromJson(json).object());
}

} // namespace

// The official preset record as the equalizer reads it from the service
// and from its list cache.
class TestOfficialPresetRecord : public QObject
{
    Q_OBJECT
private slots:
    void scalarFields_data();
    void scalarFields();
    void bandArrays();
    void looseNumbers_data();
    void looseNumbers();
    void writerKeys();
    void roundTrip();
};

// Each row sets one key, so the other columns also check the defaults of absent fields. A null
// QString equals an empty one, so the rows do not tell QString() from "".
void TestOfficialPresetRecord::scalarFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("gain");
    QTest::addColumn<int>("sort");

    QTest::newRow("id number drops fraction") << QByteArray(R"({"id": 42.9})") << "42" << QString() << 0;
    // 1e20 is above the 64-bit limit of about 9.2e18, yet the id keeps all its digits. The same
    // number as a gain becomes "0" further down.
    QTest::newRow("id beyond 64 bits") << QByteArray(R"({"id": 1e20})") << "100000000000000000000" << QString() << 0;
    QTest::newRow("id text") << QByteArray(R"({"id": "a7"})") << "a7" << QString() << 0;
    QTest::newRow("id bool") << QByteArray(R"({"id": true})") << "" << QString() << 0;
    QTest::newRow("gain number") << QByteArray(R"({"gain": 5})") << "" << "5" << 0;
    // Unlike an id, a gain with a fraction is not cut to 5: it becomes "0".
    QTest::newRow("gain fraction") << QByteArray(R"({"gain": 5.5})") << "" << "0" << 0;
    QTest::newRow("gain text untrimmed") << QByteArray(R"({"gain": " 12 "})") << "" << " 12 " << 0;
    // The same true gives an empty id but the text "true" as a gain.
    QTest::newRow("gain bool") << QByteArray(R"({"gain": true})") << "" << "true" << 0;
    QTest::newRow("gain null") << QByteArray(R"({"gain": null})") << "" << "" << 0;
    QTest::newRow("gain huge") << QByteArray(R"({"gain": 1e20})") << "" << "0" << 0;
    // Blanks around a number are ignored for sort, while a gain text keeps them.
    QTest::newRow("sort text padded") << QByteArray(R"({"sort": "7 "})") << "" << QString() << 7;
    QTest::newRow("sort text") << QByteArray(R"({"sort": "x"})") << "" << QString() << 0;
    QTest::newRow("sort fraction") << QByteArray(R"({"sort": 3.9})") << "" << QString() << 3;
    QTest::newRow("sort null") << QByteArray(R"({"sort": null})") << "" << QString() << 0;
    // Converting a double outside the int range is undefined in C++, so such a value must be
    // caught before the cast; it counts as 0.
    QTest::newRow("sort huge") << QByteArray(R"({"sort": -1e300})") << "" << QString() << 0;
}

void TestOfficialPresetRecord::scalarFields()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, id);
    QFETCH(QString, gain);
    QFETCH(int, sort);
    const EQEffect e = read(json);
    QCOMPARE(e.id, id);
    QCOMPARE(e.gain, gain);
    QCOMPARE(e.sort, sort);
}

// Unusable elements become 0 or an empty text and are not dropped, so later elements keep their
// index. A freq given as one text is not split at the comma, and a number is not accepted as a
// name.
void TestOfficialPresetRecord::bandArrays()
{
    const EQEffect e = read(R"({"sound": [1, "2.5", null, "x", true], "type": ["Peaking", 2],
                                "freq": "100,200", "q": [0.7], "name": 3, "enname": "Rock"})");
    QCOMPARE(e.sound, QList<double>({1, 2.5, 0, 0, 0}));
    QCOMPARE(e.type, QStringList({"Peaking", ""}));
    QVERIFY(e.freq.isEmpty());
    QCOMPARE(e.q, QList<double>({0.7}));
    QCOMPARE(e.name, QString());
    QCOMPARE(e.enname, QStringLiteral("Rock"));
}

void TestOfficialPresetRecord::looseNumbers_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<double>("number");
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0.0;
    QTest::newRow("null") << QJsonValue() << 0.0;
    QTest::newRow("number") << QJsonValue(-3.25) << -3.25;
    QTest::newRow("padded text") << QJsonValue(" -3.5 ") << -3.5;
    QTest::newRow("loud") << QJsonValue("loud") << 0.0;
    // A bool is not a number here: true gives 0, not 1.
    QTest::newRow("true") << QJsonValue(true) << 0.0;
    QTest::newRow("array") << QJsonValue(QJsonArray{1}) << 0.0;
}

void TestOfficialPresetRecord::looseNumbers()
{
    QFETCH(QJsonValue, value);
    QFETCH(double, number);
    QCOMPARE(EarphoneApi::readJsonLooseNumber(value), number);
    // Inserting an undefined value into a QJsonObject leaves the key out, so the "missing" row
    // really tests an absent main_gain.
    QCOMPARE(EQEffect::fromJson(QJsonObject{{"main_gain", value}}).main_gain, number);
}

// An empty record leaves four keys out altogether, but still writes sound and q as empty arrays
// and the other keys with their default values.
void TestOfficialPresetRecord::writerKeys()
{
    const QJsonObject empty = EQEffect().toJson();
    for (const char *key : {"freq", "type", "gain", "enname"})
        QVERIFY2(!empty.contains(QLatin1String(key)), key);
    QCOMPARE(empty.value("sound"), QJsonValue(QJsonArray()));
    QCOMPARE(empty.value("q"), QJsonValue(QJsonArray()));
    for (const char *key : {"id", "image", "name", "desc", "users", "note", "lang", "pid", "main_gain", "sort"})
        QVERIFY2(empty.contains(QLatin1String(key)), key);
}

void TestOfficialPresetRecord::roundTrip()
{
    EQEffect e;
    e.id = "17";
    e.image = "https://img.example/17.png";
    e.name = "摇滚";
    e.desc = "d";
    e.users = "u";
    e.note = "n";
    e.sound = {1.5, -2, 0};
    e.lang = "zh";
    e.pid = "3";
    e.q = {0.7, 1.41, 2};
    e.freq = {31, 62.5, 125};
    // "3" is a text here and must come back as one; a bare number in this array would be read as
    // an empty text.
    e.type = {"Peaking", "Low Shelf", "3"};
    e.main_gain = -1.5;
    e.gain = "11";
    e.enname = "Rock";
    e.sort = 9;
    // Through text, as the list cache stores it.
    const QByteArray text = QJsonDocument(e.toJson()).toJson();
    QCOMPARE(EQEffect::fromJson(QJsonDocument::fromJson(text).object()), e);
    // The keys left out for an empty record must read back as the same defaults.
    QCOMPARE(EQEffect::fromJson(EQEffect().toJson()), EQEffect());
}

QTEST_GUILESS_MAIN(TestOfficialPresetRecord)
#include "tst_OfficialPresetRecord.moc"
