// Every place that asks the service, against answers that never end: the
// avatars of the cloud cards, the cloud list, the legal pages and the
// firmware download. Each
// transfer ends by its bounds long before its time-out, with the connection
// closed, and the window keeps answering.

#include "api/EqApi.h"
#include "api/FirmwareApi.h"
#include "app/legal/LegalText.h"
#include "cloud/cards/CloudAvatarStore.h"
#include "standin/StandinService.h"

#include "GuiStallDetector.h"

#include <QSignalSpy>
#include <QtTest>

using Standin::Fault;

// Runs one flood against one caller per row. Each caller reports failure in its own way, by
// signal, result or empty text, while the checks on the connection and the GUI thread are shared
// at the end.
class TestServiceFloods : public QObject
{
    Q_OBJECT

private slots:
    void floodEndsWithItsConnection_data();
    void floodEndsWithItsConnection();
};

void TestServiceFloods::floodEndsWithItsConnection_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("place");
    const QList<QPair<const char *, Fault::Kind>> floods = {{"1-byte chunks", Fault::EndlessChunks},
                                                           {"header lines", Fault::EndlessHeaders}};
    // Two floods times four places give 8 rows, named like "header lines, legal".
    for (const auto &flood : floods)
        for (const char *place : {"avatar", "list", "legal", "firmware"})
            QTest::addRow("%s, %s", flood.first, place) << int(flood.second) << QString::fromLatin1(place);
}

void TestServiceFloods::floodEndsWithItsConnection()
{
    QFETCH(int, fault);
    QFETCH(QString, place);
    Standin::StandinService service;
    QVERIFY(service.start());
    const Fault flood{Fault::Kind(fault), 0, {}, {}};
    // Every time-out is far away: only the bounds of the transfer may end it.
    constexpr int kPatientMs = 60000;
    GuiStallDetector detector;
    detector.start();
    if (place == QLatin1String("avatar")) {
        CloudAvatarStore &store = CloudAvatarStore::instance();
        // The store is a single instance shared by all rows, so its limits are saved here and put
        // back after the fetch.
        const CloudAvatarStore::Limits before = store.limits();
        CloudAvatarStore::Limits patient = before;
        patient.transferTimeoutMs = kPatientMs;
        store.setLimits(patient);
        const QUrl url = service.serveBytes("/avatars/flood.png", QByteArray(), "image/png");
        service.setFault(url.path(), flood);
        // Listens before fetch() is called, so a failure reported early is not missed.
        QSignalSpy failed(&store, &CloudAvatarStore::avatarFailed);
        QObject requester;
        store.fetch(url.toString(), &requester);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        store.setLimits(before);
    } else if (place == QLatin1String("list")) {
        EarphoneApi::EqApi api;
        api.setBaseUrl(service.baseUrl().toString());
        api.signingKey = service.signing().key;
        api.timings.cloudListTimeoutMs = kPatientMs;
        service.setFault("home/cloud/cloudList", flood);
        QSignalSpy failed(&api, &EarphoneApi::EqApi::cloudEQListFailed);
        // True only means that the request was taken; the failure of the transfer arrives later
        // through the signal.
        QVERIFY(api.requestCloudEQList("1", 1, 0, "new", QString(), 1, 20));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    } else if (place == QLatin1String("firmware")) {
        const QUrl url = service.serveBytes("/firmware/hs.bin", QByteArray(), "application/octet-stream");
        service.setFault(url.path(), flood);
        // The result is returned directly, so no spy is needed; ok must be false although the
        // service does answer.
        QVERIFY(!EarphoneApi::FirmwareApi::downloadFirmware(url, kPatientMs).ok);
    } else {
        const QUrl url = service.serveBytes("/index.php/home/web/privacy", "<p>never served</p>", "text/html");
        service.setFault(url.path(), flood);
        // A failed fetch is told by an empty text, so no part of the flood may come back as a
        // page.
        QCOMPARE(LegalText::fetchLegalText(url.toString(), kPatientMs), QString());
    }
    // A caller that never reached the service would fail as well; this proves the flood was met,
    // and met once, without a second try.
    QCOMPARE(service.floodsStarted(), 1);
    // The peer notices the close a little after the caller has its failure, hence the wait of up
    // to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(service.openFloods(), 0, 5000);
    // Covers the whole row, since the detector was started before the place was asked.
    QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());
}

QTEST_MAIN(TestServiceFloods)
#include "tst_ServiceFloods.moc"
