// Firmware information and the blocking firmware download.

#include "ApiTestSupport.h"

#include "api/FirmwareApi.h"

#include <QTimer>
#include <QtTest>

using namespace EarphoneApi;
using Standin::Fault;

// The service and the client are shared by all slots. Qt Test runs slots in the order of their
// declaration, which the closing test relies on because it quits the application.
class TestFirmwareApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        // Pid 7 has a complete second entry with padded values; pid 8 has a first entry without a
        // url. The tests use them as the good and the failing case.
        m_service.backend().setFirmwareInfo(
            "7", QJsonObject{{"firmware2", QJsonObject{{"version", " V1.02.3 "}, {"url", " http://h/fw2.bin "}}}});
        m_service.backend().setFirmwareInfo("8", QJsonObject{{"firmware1", QJsonObject{{"version", "1.0"}}}});
    }
    void init()
    {
        m_service.clearFaults();
        m_service.clearRequests();
        ApiTest::pointAt(&m_api, m_service);
    }

    void infoWithOneCompleteEntry()
    {
        QSignalSpy got(&m_api, &FirmwareApi::pcFirmwareInfoReceived);
        m_api.requestPcFirmwareInfo(" 7 ");
        QVERIFY(got.wait());
        const auto r = got.at(0).at(0).value<PcFirmwareInfoResult>();
        QCOMPARE(r.requestPid, QString("7"));
        // The absent first entry leaves both of its fields empty and does not spoil the result.
        QVERIFY(r.firmware1Version.isEmpty() && r.firmware1Url.isEmpty());
        // " V1.02.3 " has been normalized on the way: blanks and prefix are gone and 02 is now 2.
        QCOMPARE(r.firmware2Version, QString("1.2.3"));
        QCOMPARE(r.firmware2Url, QString("http://h/fw2.bin"));
        const Standin::RecordedRequest req = m_service.lastRequest("home/common/pcFirmwareInfo");
        QVERIFY(req.isMultipart());
        QCOMPARE(req.field("pid"), QString("7"));
        QVERIFY(!req.hasHeader("token"));
    }

    void infoFailures()
    {
        QSignalSpy failed(&m_api, &FirmwareApi::pcFirmwareInfoFailed);
        m_api.requestPcFirmwareInfo("8");
        QVERIFY(failed.wait());
        // The service answered without an error; the client itself refuses the entry and reports a
        // negative code of its own, -4 here and -3 below for data that is no object.
        QCOMPARE(failed.at(0).at(0).toInt(), -4);
        QCOMPARE(failed.at(0).at(1).toString(), QString("Missing or invalid url"));
        QCOMPARE(failed.at(0).at(2).toString(), QString("8"));

        m_service.setFault("home/common/pcFirmwareInfo", Fault::rawBody(R"({"errorCode":0,"data":[1]})"), 1);
        m_api.requestPcFirmwareInfo("");
        QVERIFY(failed.wait());
        QCOMPARE(failed.at(1).at(0).toInt(), -3);
        QCOMPARE(failed.at(1).at(1).toString(), QString("Invalid data: expected object"));
        // An empty pid is reported as "1".
        QCOMPARE(failed.at(1).at(2).toString(), QString("1"));

        // With an empty message from the service, the client puts its own fixed text in the
        // signal.
        m_service.setFault("home/common/pcFirmwareInfo", Fault::serviceError(1012, ""), 1);
        m_api.requestPcFirmwareInfo("7");
        QVERIFY(failed.wait());
        QCOMPARE(failed.at(2).at(1).toString(), QString("pcFirmwareInfo request failed"));
    }

    void olderInfoReplyIsDropped()
    {
        // Delays just the first request. Its reply for pid 8 would be a failure, so the empty
        // failure spy shows that an overtaken reply is dropped whatever it holds.
        m_service.setFault("home/common/pcFirmwareInfo", Fault::delay(150), 1);
        QSignalSpy got(&m_api, &FirmwareApi::pcFirmwareInfoReceived);
        QSignalSpy failed(&m_api, &FirmwareApi::pcFirmwareInfoFailed);
        m_api.requestPcFirmwareInfo("8");
        m_api.requestPcFirmwareInfo("7");
        QVERIFY(got.wait());
        QTest::qWait(250);
        QCOMPARE(got.size(), 1);
        QCOMPARE(failed.size(), 0);
    }

    void download_data()
    {
        QTest::addColumn<QString>("path");
        // Held as a plain int, so the fault kind needs no metatype of its own in the table.
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("image") << "/files/fw.bin" << int(Fault::None) << true << "";
        QTest::newRow("404") << "/files/missing.bin" << int(Fault::None) << false << "HTTP 404";
        QTest::newRow("503") << "/files/fw.bin" << int(Fault::HttpStatus) << false << "HTTP 503";
        // A reply that succeeds but carries no bytes counts as a failed download.
        QTest::newRow("empty") << "/files/empty.bin" << int(Fault::None) << false << "Empty firmware file";
        QTest::newRow("time-out") << "/files/fw.bin" << int(Fault::Silence) << false << "Firmware download timed out";
    }

    void download()
    {
        QFETCH(QString, path);
        QFETCH(int, fault);
        const QByteArray image(200 * 1024, '\x5a');
        m_service.serveBytes("/files/fw.bin", image);
        m_service.serveBytes("/files/empty.bin", QByteArray());
        // Set without a count and left in place; init() clears the faults before the next row.
        if (fault == Fault::HttpStatus)
            m_service.setFault(path, Fault::httpStatus(503));
        if (fault == Fault::Silence)
            m_service.setFault(path, Fault::silence());
        // The limit is 300 ms. Only the row with the silent service is meant to reach it.
        const FirmwareDownloadResult r =
            FirmwareApi::downloadFirmware(m_service.rootUrl().resolved(QUrl(path)), 300);
        QTEST(r.ok, "ok");
        QTEST(r.error, "error");
        // A failed download hands out no data at all, not even a part.
        QCOMPARE(r.data, r.ok ? image : QByteArray());
        // No signing headers on downloads.
        QVERIFY(!m_service.lastRequest(path).hasHeader("sign"));
    }

    void downloadFollowsSafeRedirects()
    {
        m_service.serveBytes("/files/real.bin", "IMAGE");
        m_service.setRoute("GET", "/files/moved.bin", [this](const Standin::HttpRequest &) {
            Standin::HttpResponse r = Standin::HttpResponse::plain(302);
            // Location needs a full address here, so the path is resolved against the root of the
            // running service.
            r.headers.append({"Location", m_service.rootUrl().resolved(QUrl("/files/real.bin")).toEncoded()});
            return r;
        });
        // A time limit of 0 must not end the download at once: both the redirect and the image
        // still have to arrive.
        const FirmwareDownloadResult r =
            FirmwareApi::downloadFirmware(m_service.rootUrl().resolved(QUrl("/files/moved.bin")), 0);
        QVERIFY(r.ok);
        QCOMPARE(r.data, QByteArray("IMAGE"));
    }

    void onlyWebAddresses_data()
    {
        QTest::addColumn<QUrl>("url");
        // A file or data address could deliver bytes without any web server, so the scheme has to
        // be checked and not left to the network classes.
        QTest::newRow("file") << QUrl("file:///etc/passwd");
        QTest::newRow("ftp") << QUrl("ftp://127.0.0.1/fw.bin");
        QTest::newRow("data") << QUrl("data:application/octet-stream;base64,AAAA");
        QTest::newRow("relative") << QUrl("fw.bin");
        QTest::newRow("empty") << QUrl();
    }

    void onlyWebAddresses()
    {
        QFETCH(QUrl, url);
        // All rows must give the same error, whether the scheme is wrong or missing.
        const FirmwareDownloadResult r = FirmwareApi::downloadFirmware(url, 300);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("Invalid firmware URL"));
        QVERIFY(r.data.isEmpty());
    }

    // Last: quitting the application leaves the thread's loops for good.
    void quittingMeanwhileIsNotASuccess()
    {
        m_service.setFault("/files/slow.bin", Fault::silence());
        m_service.serveBytes("/files/slow.bin", "partial");
        // Fires while the call below is blocking, which works because the download runs an event
        // loop in this thread.
        QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(0); });
        // The limit of 5000 ms is far beyond the 100 ms of the timer, so the error must come from
        // quitting and not from a time-out.
        const FirmwareDownloadResult r =
            FirmwareApi::downloadFirmware(m_service.rootUrl().resolved(QUrl("/files/slow.bin")), 5000);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("Firmware download interrupted"));
        QVERIFY(r.data.isEmpty());
    }

private:
    ApiTest::IsolatedStore m_store;
    Standin::StandinService m_service;
    FirmwareApi m_api;
};

// Creates a QCoreApplication, which the network classes and the timer on qApp need, without
// requiring a display.
QTEST_GUILESS_MAIN(TestFirmwareApi)
#include "tst_FirmwareApi.moc"
