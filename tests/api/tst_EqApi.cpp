// Equalizer and cloud endpoints: what is sent and what comes back.

#include "ApiTestSupport.h"

#include "api/EqApi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace EarphoneApi;
using Standin::Fault;

// One local service and one client serve all slots. init() clears faults and recorded requests and
// issues a new token, but users, presets and game types added in initTestCase() stay in the
// backend for the whole run.
class TestEqApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_uid = m_service.backend().addUser("eq@example.com", "pw", "86", "调音师");
        m_other = m_service.backend().addUser("other@example.com", "pw");
        // Mixes types on purpose-relevant fields: id and gain are numbers and sort is text, while
        // the client is expected to report "11", "3" and 2.
        m_service.backend().addOfficialPreset(
            "7", QJsonDocument::fromJson(R"({"id":11,"name":"流行","gain":3,"sound":[1,2],"freq":[31,62],
                                         "q":[0.7,0.7],"type":["Peaking","Peaking"],"sort":"2","extra":{"x":1}})")
                     .object());
        m_service.backend().addOfficialPreset("1", QJsonObject{{"id", "d1"}, {"name", "默认"}});
        m_service.backend().addGameType("7", QJsonObject{{"id", "5"}, {"name", "FPS"}, {"pid", "7"}});
    }
    void init()
    {
        m_service.clearFaults();
        m_service.clearRequests();
        ApiTest::pointAt(&m_eq, m_service);
        // Makes the requests of the coming test act as the first user, who owns what it uploads.
        m_eq.token = m_service.backend().issueToken(m_uid);
    }

    void soundListNewestWins()
    {
        // The count of 1 limits the delay to the first request, so the reply for "1" arrives after
        // the one for " 7 ".
        m_service.setFault("home/common/soundList", Fault::delay(150), 1);
        QSignalSpy received(&m_eq, &EqApi::eqEffectsReceived);
        QSignalSpy failed(&m_eq, &EqApi::eqEffectsFailed);
        m_eq.requestEQEffects("1");
        m_eq.requestEQEffects(" 7 ");
        QVERIFY(received.wait());
        // Waits longer than the delay of 150 ms, so that a late first reply would be counted. It
        // must cause neither signal, not even a failure.
        QTest::qWait(250);
        QCOMPARE(received.size(), 1);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(received.at(0).at(1).toString(), QString("7"));
        const auto effects = received.at(0).at(0).value<QList<EQEffect>>();
        QCOMPARE(effects.size(), 1);
        QCOMPARE(effects.at(0).id, QString("11"));
        QCOMPARE(effects.at(0).gain, QString("3"));
        QCOMPARE(effects.at(0).sort, 2);
        // The client holds a token at this point, yet this endpoint is called without it.
        QVERIFY(!m_service.lastRequest("home/common/soundList").hasHeader("token"));

        // An empty pid is sent as empty, but the signal reports "1" as the pid it stands for.
        m_eq.requestEQEffects("");
        QVERIFY(received.wait());
        QCOMPARE(received.at(1).at(1).toString(), QString("1"));
        QCOMPARE(m_service.lastRequest("home/common/soundList").field("pid"), QString());
    }

    void gameTypesAndNestedLists()
    {
        QSignalSpy types(&m_eq, &EqApi::gameTypesReceived);
        m_eq.requestGameTypes("7");
        QVERIFY(types.wait());
        const auto list = types.at(0).at(0).value<QList<EQCategory>>();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).name, QString("FPS"));

        // {"data": {"data": [...]}} and non-object elements
        m_service.setFault("home/cloud/gameType",
                           Fault::rawBody(R"({"errorCode":0,"data":{"data":[{"id":"1"},2,"x",{"id":"3"}]}})"), 1);
        m_eq.requestGameTypes("7");
        QVERIFY(types.wait());
        // Four elements came in; the number 2 and the text "x" are skipped, which leaves the two
        // objects.
        QCOMPARE(types.at(1).at(0).value<QList<EQCategory>>().size(), 2);
        // Data that is neither a list nor an object still counts as success and gives an empty
        // list, not a failure signal.
        m_service.setFault("home/cloud/gameType", Fault::rawBody(R"({"errorCode":0,"data":"none"})"), 1);
        m_eq.requestGameTypes("7");
        QVERIFY(types.wait());
        QCOMPARE(types.at(2).at(0).value<QList<EQCategory>>().size(), 0);
    }

    void uploadListOperateAndDelete()
    {
        QSignalSpy uploaded(&m_eq, &EqApi::cloudEQUploaded);
        m_eq.uploadCloudEQ("我的 EQ", "desc", m_uid, "7", "5", {"31", "62"}, {"0.7", "1"}, {"-3", "2.5"},
                           {"Peaking", "Low Shelf"}, -2);
        QVERIFY(uploaded.wait());
        const Standin::RecordedRequest up = m_service.lastRequest("home/cloud/saveCloud");
        QCOMPARE(up.contentType(), QByteArray("application/json"));
        // The main gain travels as a JSON number, while the band gains stay the texts that were
        // passed in.
        QCOMPARE(up.json().value("main_gain").toInt(), -2);
        QCOMPARE(up.json().value("sound").toArray(), (QJsonArray{"-3", "2.5"}));

        QSignalSpy list(&m_eq, &EqApi::cloudEQListReceived);
        m_eq.requestCloudEQList(" 7 ", 1, 2, "add_time", "我的", 1, 15);
        QVERIFY(list.wait());
        const Standin::RecordedRequest req = m_service.lastRequest("home/cloud/cloudList");
        // The exact list of names also shows that no other field is sent.
        QCOMPARE(req.fieldNames(), (QStringList{"keyword", "listType", "order_by", "pageIndex", "pageSize", "pid", "share"}));
        QCOMPARE(req.field("pid"), QString("7"));
        // The last signal argument tells lists apart: the list type, raised by 10 for share 2,
        // times 1000, plus the page. Here that is (1 + 10) * 1000 + 1 = 11001.
        QCOMPARE(list.at(0).at(2).toInt(), (1 + 10) * 1000 + 1);
        QCOMPARE(list.at(0).at(1).toInt(), 1);
        const auto items = list.at(0).at(0).value<QList<CloudEQItem>>();
        QCOMPARE(items.size(), 1);
        const CloudEQItem item = items.at(0);
        QCOMPARE(item.name, QString("我的 EQ"));
        QCOMPARE(item.nickName, QString("调音师"));
        QCOMPARE(item.sound, (QStringList{"-3", "2.5"}));
        QCOMPARE(item.isLike, QString("0"));
        // The upload result is not used for this; the id comes from the list and is needed by the
        // steps below.
        const int id = item.id.toInt();

        QSignalSpy operated(&m_eq, &EqApi::cloudEQOperated);
        m_eq.operateCloudEQ(id, int(CloudEQOperation::Like), 1);
        QVERIFY(operated.wait());
        QCOMPARE(operated.at(0).at(0).value<CloudEQOperation>(), CloudEQOperation::Like);
        QCOMPARE(operated.at(0).at(1).toInt(), 1);
        QCOMPARE(operated.at(0).at(2).toInt(), id);
        // Leaves a download record in the backend, without which the download list further down
        // would be empty.
        m_eq.operateCloudEQ(id, int(CloudEQOperation::Download), 1);
        QVERIFY(operated.wait());

        // A share of -1 means no filter: the field is left out, and the tag is 1 * 1000 + 1 =
        // 1001.
        m_eq.requestCloudEQList("7", 1, -1, "like_num", "", 1, 15);
        QVERIFY(list.wait());
        QVERIFY(!m_service.lastRequest("home/cloud/cloudList").hasField("share"));
        QCOMPARE(list.at(1).at(2).toInt(), 1001);
        // Both values were changed by the Like above; before it, isLike was "0".
        const CloudEQItem liked = list.at(1).at(0).value<QList<CloudEQItem>>().at(0);
        QCOMPARE(liked.like_num, QString("1"));
        QCOMPARE(liked.isLike, QString("1"));

        QSignalSpy downloads(&m_eq, &EqApi::downloadListReceived);
        m_eq.requestDownloadList();
        QVERIFY(downloads.wait());
        QCOMPARE(downloads.at(0).at(0).value<QList<CloudEQItem>>().size(), 1);

        QSignalSpy recordDeleted(&m_eq, &EqApi::downloadRecordDeleted);
        // Removes just the record of the download. The shared preset remains, as the two delete
        // calls below depend on it.
        m_eq.deleteDownloadRecord(id);
        QVERIFY(recordDeleted.wait());
        QCOMPARE(recordDeleted.at(0).at(0).toInt(), id);

        // Only the owner deletes a shared preset.
        EqApi other;
        ApiTest::pointAt(&other, m_service);
        // A second client with its own token lets both users act on the same preset within one
        // test.
        other.token = m_service.backend().issueToken(m_other);
        QSignalSpy refused(&other, &EqApi::cloudEQDeleteFailed);
        other.deleteCloudEQ(id);
        QVERIFY(refused.wait());
        QCOMPARE(refused.at(0).at(0).toInt(), 4002);
        QSignalSpy deleted(&m_eq, &EqApi::cloudEQDeleted);
        m_eq.deleteCloudEQ(id);
        QVERIFY(deleted.wait());
        QCOMPARE(deleted.at(0).at(0).toInt(), id);
        QVERIFY(!m_service.backend().hasCloudPreset(id));
    }

    void listTotals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("total");
        // Without a total it is worked out from the pages: 4 * 15 = 60.
        QTest::newRow("pages only") << QByteArray(R"({"errorCode":0,"data":{"allData":[{"id":1}],"pageInfo":{"pageCount":4,"pageSize":15}}})") << 1 << 60;
        // 2147483647 * 15 does not fit an int, so the total stops at the largest int instead of
        // wrapping round.
        QTest::newRow("pages past an int")
            << QByteArray(R"({"errorCode":0,"data":{"allData":[],"pageInfo":{"pageCount":2147483647,"pageSize":15}}})")
            << 0 << 2147483647;
        QTest::newRow("text total") << QByteArray(R"({"errorCode":0,"data":{"allData":[],"pageInfo":{"total":" 12 "}}})") << 0 << 12;
        QTest::newRow("bad total") << QByteArray(R"({"errorCode":0,"data":{"allData":[],"pageInfo":{"total":"many"}}})") << 0 << 0;
        // The total is not guessed from the items: two objects are read, the 7 is skipped, and the
        // total stays 0.
        QTest::newRow("no page info") << QByteArray(R"({"errorCode":0,"data":{"allData":[{"id":1},7,{"id":2}]}})") << 2 << 0;
        QTest::newRow("allData not array") << QByteArray(R"({"errorCode":0,"data":{"allData":{"id":1}}})") << 0 << 0;
        // Data of the wrong type gives an empty list through the success signal, since the error
        // code is 0.
        QTest::newRow("data not object") << QByteArray(R"({"errorCode":0,"data":[1,2]})") << 0 << 0;
        QTest::newRow("unknown fields") << QByteArray(R"({"errorCode":0,"extra":true,"data":{"allData":[{"id":"9","zzz":[1]}],"pageInfo":{"total":1,"more":{}}}})") << 1 << 1;
    }

    void listTotals()
    {
        QFETCH(QByteArray, body);
        // Replaces the body of one reply, so the client parses exactly the text of this row.
        m_service.setFault("home/cloud/cloudList", Fault::rawBody(body), 1);
        QSignalSpy list(&m_eq, &EqApi::cloudEQListReceived);
        m_eq.requestCloudEQList("7", 2, -1, "download_num", "", 3, 15);
        QVERIFY(list.wait());
        QTEST(int(list.at(0).at(0).value<QList<CloudEQItem>>().size()), "items");
        QTEST(list.at(0).at(1).toInt(), "total");
        // List type 2 without a share filter on page 3 gives 2 * 1000 + 3, whatever the reply
        // contains.
        QCOMPARE(list.at(0).at(2).toInt(), 2003);
    }

    void failuresCarryTheirTags()
    {
        m_service.setFault("home/cloud/cloudOperate", Fault::serviceError(3006, "bad"), 1);
        QSignalSpy opFailed(&m_eq, &EqApi::cloudEQOperateFailed);
        // Operation 3 comes back as Collect. The failure repeats the operation, the value 0 and
        // the id 42, so a caller can tell which action failed.
        m_eq.operateCloudEQ(42, 3, 0);
        QVERIFY(opFailed.wait());
        const QList<QVariant> a = opFailed.at(0);
        QCOMPARE(a.at(0).value<CloudEQOperation>(), CloudEQOperation::Collect);
        QCOMPARE(a.at(1).toInt(), 0);
        QCOMPARE(a.at(2).toInt(), 42);
        QCOMPARE(a.at(3).toInt(), 3006);

        EqApi unconfigured;
        QSignalSpy listFailed(&unconfigured, &EqApi::cloudEQListFailed);
        // Has to be announced before the call that logs it; the test also fails if the message
        // never comes.
        QTest::ignoreMessage(QtCriticalMsg, "Base URL is not set! Call setBaseUrl() first.");
        QVERIFY(!unconfigured.requestCloudEQList("", 1, 2, "x", "", 3, 15));
        // No wait is needed: without a base URL the failure signal is sent before the call
        // returns.
        QCOMPARE(listFailed.size(), 1);
        QCOMPARE(listFailed.at(0).at(1).toString(), QString("Network request not created"));
        // The tag is built even though nothing was sent: (1 + 10) * 1000 + 3.
        QCOMPARE(listFailed.at(0).at(2).toInt(), 11003);
    }

private:
    // Members are built in this order and destroyed in reverse, so the store is there before the
    // service and the client, and outlives both.
    ApiTest::IsolatedStore m_store;
    Standin::StandinService m_service;
    EqApi m_eq;
    QString m_uid;
    QString m_other;
};

QTEST_GUILESS_MAIN(TestEqApi)
#include "tst_EqApi.moc"
