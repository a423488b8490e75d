/*
 * Feeds small JSON texts to the fromJson() readers of the API records, and to the free functions
 * for lists and version strings, and compares the resulting fields. Most checks are table driven:
 * a _data() slot fills rows, and the slot of the same name runs once per row and fetches the
 * columns by name, so declared and fetched types must match. Many rows hold a value of the wrong
 * JSON type, where a default or a fallback key is expected instead of a failure. Round trips
 * through toJson() check that writer and reader agree. The slots share no state, so each can run
 * alone.
 */
#include "api/CloudEQItem.h"
#include "api/EQCategory.h"
#include "api/EQEffect.h"
#include "api/FirmwareVersion.h"
#include "api/JsonValueRules.h"
#include "api/LoginResponse.h"
#include "api/PcFirmwareInfoResult.h"
#include "api/UserInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace EarphoneApi;

namespace {
// Text that does not parse, or whose top level is not an object, gives an empty object and no
// error. A typo in a literal therefore shows up as defaulted fields in the calling test.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
} // namespace

class TestApiRecords : public QObject
{
    Q_OBJECT

private slots:
    void userInfoFromJson_data();
    void userInfoFromJson();
    void userInfoToJsonRoundTrip();
    void loginResponseReadsNestedOrFlatUser();

    void eqEffectFromJson_data();
    void eqEffectFromJson();
    void eqEffectRoundTrip();

    void listRule_data();
    void listRule();
    void cloudItemFromJson();
    void cloudItemMainGain_data();
    void cloudItemMainGain();
    void categoryTakesOnlyStrings();

    void normalizeVersion_data();
    void normalizeVersion();
    void firmwareInfo_data();
    void firmwareInfo();
};

void TestApiRecords::userInfoFromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<int>("sex");
    QTest::addColumn<QString>("nick");

    // Blanks around a text uid are cut off: " 7 " is read as "7".
    QTest::newRow("uid string") << QByteArray(R"({"uid":" 7 ","sex":1,"nickName":"n"})") << "7" << 1 << "n";
    // A number is not converted to a uid; the reader goes on to "id" instead, which is trimmed in
    // the same way.
    QTest::newRow("numeric uid falls back to id") << QByteArray(R"({"uid":5,"id":"  x9 "})") << "x9" << 0 << "";
    QTest::newRow("both numbers") << QByteArray(R"({"uid":5,"id":6})") << "" << 0 << "";
    // No conversion between text and number here: sex "1" stays 0 and nickName 3 stays empty,
    // while the valid uid beside them is still read.
    QTest::newRow("wrong types") << QByteArray(R"({"uid":"u","sex":"1","age":2.5,"nickName":3})") << "u" << 0 << "";
}

void TestApiRecords::userInfoFromJson()
{
    QFETCH(QByteArray, json);
    const UserInfo u = UserInfo::fromJson(QJsonDocument::fromJson(json).object());
    // QTEST compares with the named column of the current row, so the field must have exactly the
    // type given to addColumn().
    QTEST(u.uid, "uid");
    QTEST(u.sex, "sex");
    QTEST(u.nickName, "nick");
}

void TestApiRecords::userInfoToJsonRoundTrip()
{
    UserInfo u;
    u.uid = "42";
    u.userName = "a+b@example.com";
    u.nickName = "昵称";
    u.sex = 2;
    u.age = 30;
    // An empty location is not written at all. The comparison that follows shows that the absent
    // key reads back as the same empty value.
    QVERIFY(!u.toJson().contains("location"));
    QCOMPARE(UserInfo::fromJson(u.toJson()), u);
    u.location = "深圳";
    QCOMPARE(u.toJson().value("location").toString(), QString("深圳"));
    QCOMPARE(UserInfo::fromJson(u.toJson()), u);
}

void TestApiRecords::loginResponseReadsNestedOrFlatUser()
{
    // The token keeps its blanks, unlike the uid, which is trimmed.
    const LoginResponse nested = LoginResponse::fromJson(obj(R"({"token":" t ","userInfo":{"uid":"1"}})"));
    QCOMPARE(nested.token, QString(" t "));
    QCOMPARE(nested.userInfo.uid, QString("1"));
    // Here userInfo is a text and not an object, so the user fields are taken from the outer
    // object, giving uid "2".
    const LoginResponse flat = LoginResponse::fromJson(obj(R"({"token":"t","userInfo":"x","uid":"2"})"));
    QCOMPARE(flat.userInfo.uid, QString("2"));
}

void TestApiRecords::eqEffectFromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("gain");
    QTest::addColumn<int>("sort");
    QTest::addColumn<double>("mainGain");

    // A numeric id is accepted and loses its fraction, 42.9 becoming "42".
    QTest::newRow("fractional id") << QByteArray(R"({"id":42.9,"gain":5})") << "42" << "5" << 0 << 0.0;
    // A fractional gain is not cut like the id: 5.5 gives "0", not "5".
    QTest::newRow("text id, fractional gain") << QByteArray(R"({"id":"a7","gain":5.5})") << "a7" << "0" << 0 << 0.0;
    QTest::newRow("bool id, text gain kept") << QByteArray(R"({"id":true,"gain":" 12 "})") << "" << " 12 " << 0 << 0.0;
    // A bool gain turns into the word "true", while a bool id in the row above gives an empty
    // text.
    QTest::newRow("bool gain") << QByteArray(R"({"gain":true,"sort":"7 "})") << "" << "true" << 7 << 0.0;
    // main_gain may come as padded text and keeps its fraction; a sort that is no number falls
    // back to 0.
    QTest::newRow("sort text") << QByteArray(R"({"sort":"x","main_gain":" -3.5 "})") << "" << "" << 0 << -3.5;
    QTest::newRow("sort fraction") << QByteArray(R"({"sort":3.9,"main_gain":"loud"})") << "" << "" << 3 << 0.0;
    QTest::newRow("sort null") << QByteArray(R"({"sort":null})") << "" << "" << 0 << 0.0;
}

void TestApiRecords::eqEffectFromJson()
{
    QFETCH(QByteArray, json);
    const EQEffect e = EQEffect::fromJson(QJsonDocument::fromJson(json).object());
    QTEST(e.id, "id");
    QTEST(e.gain, "gain");
    QTEST(e.sort, "sort");
    QTEST(e.main_gain, "mainGain");
}

void TestApiRecords::eqEffectRoundTrip()
{
    const EQEffect e = EQEffect::fromJson(
        obj(R"({"sound":[1,"2.5",null,"x",true],"type":["Peaking",2],"freq":"100","q":[0.7]})"));
    // Elements that cannot be read become 0 or "" and keep their place, so later elements do not
    // shift to another index.
    QCOMPARE(e.sound, (QList<double>{1, 2.5, 0, 0, 0}));
    QCOMPARE(e.type, (QStringList{"Peaking", ""}));
    QVERIFY(e.freq.isEmpty());

    // A default record leaves out its empty freq, type, gain and enname, but still writes sound
    // and q as arrays.
    const QJsonObject written = EQEffect().toJson();
    QVERIFY(!written.contains("freq") && !written.contains("type") && !written.contains("gain")
            && !written.contains("enname"));
    QVERIFY(written.value("sound").isArray() && written.value("q").isArray());

    // Starts from the parsed record so that sound, type and q are filled as well, then sets the
    // remaining fields to values that differ from their defaults.
    EQEffect full = e;
    full.id = "9";
    full.gain = "11";
    full.enname = "Shooter";
    full.freq = {31, 62.5};
    full.main_gain = -2.5;
    full.sort = 4;
    QCOMPARE(EQEffect::fromJson(full.toJson()), full);
}

void TestApiRecords::listRule_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QStringList>("expected");
    // Array elements become text one by one: true gives "1" and null gives an empty string, so
    // five elements stay five.
    QTest::newRow("array") << QJsonValue(QJsonArray{31, 62.5, "x", true, QJsonValue()}) << QStringList{"31", "62.5", "x", "1", ""};
    // Text that holds a JSON array is unpacked into its elements. Other non-empty text, even a
    // JSON object, becomes a list of one.
    QTest::newRow("json text") << QJsonValue("[100, 200.5]") << QStringList{"100", "200.5"};
    QTest::newRow("plain text") << QJsonValue("abc") << QStringList{"abc"};
    QTest::newRow("json object text") << QJsonValue("{\"a\":1}") << QStringList{"{\"a\":1}"};
    QTest::newRow("empty text") << QJsonValue("") << QStringList{};
    QTest::newRow("number") << QJsonValue(3) << QStringList{};
}

void TestApiRecords::listRule()
{
    QFETCH(QJsonValue, value);
    QTEST(jsonValueToStringList(value), "expected");
}

void TestApiRecords::cloudItemFromJson()
{
    // The id is cut to "1001", the empty share_code gives way to shareCode, and freq arrives as
    // JSON text that is unpacked to a list. The unknown key is ignored.
    const CloudEQItem a = CloudEQItem::fromJson(obj(
        R"({"id":1001.9,"name":"n","uid":7,"share_code":"","shareCode":"S2","nickname":"nick",
            "like_num":12,"isLike":true,"freq":"[31,62]","unknown":{"x":1}})"));
    QCOMPARE(a.id, QString("1001"));
    QCOMPARE(a.name, QString("n"));
    QCOMPARE(a.uid, QString()); // plain members must be strings
    QCOMPARE(a.share_code, QString("S2"));
    QCOMPARE(a.nickName, QString("nick"));
    QCOMPARE(a.like_num, QString("12"));
    QCOMPARE(a.isLike, QString("1"));
    QCOMPARE(a.freq, (QStringList{"31", "62"}));

    // With both spellings filled, share_code wins over shareCode.
    const CloudEQItem b = CloudEQItem::fromJson(obj(R"({"id":"c3","share_code":"S1","shareCode":"S2"})"));
    QCOMPARE(b.id, QString("c3"));
    QCOMPARE(b.share_code, QString("S1"));
}

void TestApiRecords::cloudItemMainGain_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("expected");
    // The fraction is cut towards zero, so -3.7 gives -3 and not -4.
    QTest::newRow("negative fraction") << QJsonValue(-3.7) << -3;
    QTest::newRow("padded text") << QJsonValue(" 5 ") << 5;
    QTest::newRow("bad text") << QJsonValue("x") << 0;
    QTest::newRow("true") << QJsonValue(true) << 1;
    QTest::newRow("array") << QJsonValue(QJsonArray{1}) << 0;
}

void TestApiRecords::cloudItemMainGain()
{
    QFETCH(QJsonValue, value);
    QJsonObject o;
    o.insert("main_gain", value);
    QTEST(CloudEQItem::fromJson(o).main_gain, "expected");
}

void TestApiRecords::categoryTakesOnlyStrings()
{
    // No number is converted here: id 3 stays empty, whereas a cloud item would take it as text.
    // The sort value stays text too.
    const EQCategory c = EQCategory::fromJson(obj(R"({"id":3,"name":"FPS","sort":"2"})"));
    QCOMPARE(c.id, QString());
    QCOMPARE(c.name, QString("FPS"));
    QCOMPARE(c.sort, QString("2"));
}

void TestApiRecords::normalizeVersion_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // Blanks and the leading V go, and each part loses its leading zeros: 02 becomes 2.
    QTest::newRow("prefix, zeros") << "  V1.02.3 " << "1.2.3";
    // A part that is just 0 is kept, so the result is "2.0" and not "2".
    QTest::newRow("blanks inside") << "v 2 . 0" << "2.0";
    QTest::newRow("suffix") << "1.2.3-beta" << "1.2.3";
    // Without any number the text is returned as it came, not emptied.
    QTest::newRow("no number") << "beta" << "beta";
    QTest::newRow("empty") << "   " << "";
    QTest::newRow("only v") << "v" << "";
}

void TestApiRecords::normalizeVersion()
{
    QFETCH(QString, in);
    QTEST(normalizeFirmwareVersion(in), "out");
}

void TestApiRecords::firmwareInfo_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("v2");

    // One complete entry is enough: with firmware1 absent the result has no error.
    QTest::newRow("only second") << QByteArray(R"({"firmware2":{"version":"V1.5","url":" http://h/f.bin "}})") << true << "" << "1.5";
    QTest::newRow("first lacks url") << QByteArray(R"({"firmware1":{"version":"1.0"}})") << false << "Missing or invalid url" << "";
    // The version must be text; the number 1 is refused even though a url is present.
    QTest::newRow("version number") << QByteArray(R"({"firmware1":{"version":1,"url":"u"}})") << false << "Missing or invalid version" << "";
    // An entry that is not an object counts as absent, hence the error that names both keys.
    QTest::newRow("nothing") << QByteArray(R"({"firmware1":"x"})") << false << "Missing firmware1/firmware2 in data" << "";
}

void TestApiRecords::firmwareInfo()
{
    QFETCH(QByteArray, json);
    QString error;
    // The pid is an argument and not part of the JSON; it is trimmed and kept in failing results
    // too. The error text stays empty on success.
    const PcFirmwareInfoResult r = PcFirmwareInfoResult::fromJson(QJsonDocument::fromJson(json).object(), " 9 ", &error);
    QCOMPARE(r.requestPid, QString("9"));
    QTEST(r.firmware1Complete() || r.firmware2Complete(), "complete");
    QTEST(error, "error");
    QTEST(r.firmware2Version, "v2");
    if (r.firmware2Complete())
        QCOMPARE(r.firmware2Url, QString("http://h/f.bin"));
}

QTEST_GUILESS_MAIN(TestApiRecords)
#include "tst_ApiRecords.moc"
