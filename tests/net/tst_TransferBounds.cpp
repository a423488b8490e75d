// The bounds of every service transfer at the places that fetch pictures:
// connections per host against a silent host under the usual open-file
// limit, and the total deadline against a peer that is slow but never idle.

#include "account/profile/CustomUserProfilePage.h"
#include "app/titlebar/CustomTitleBar.h"
#include "cloud/cards/CloudAvatarStore.h"
#include "net/BoundedNetworkAccessManager.h"
#include "net/ConnectionSlots.h"
#include "pages/guide/InstructionGuideContent.h"
#include "standin/AvatarPictures.h"
#include "standin/GuideSite.h"
#include "standin/StandinService.h"

#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <sys/resource.h>

using Standin::Fault;

namespace {

// Long enough for an ordinary picture on a loaded machine, far shorter than
// a trickled one takes.
constexpr int kPictureDeadlineMs = 1500;
// A byte this often: never idle for the pages' time-outs.
constexpr int kTrickleMs = 300;

} // namespace

class TestTransferBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void aSilentHostHoldsFewConnections();
    void tricklingPicturesEndAtTheirDeadline_data();
    void tricklingPicturesEndAtTheirDeadline();
    void theGuideShowsPicturesAsTheyArrive();

private:
    QTemporaryDir m_dir;
};

void TestTransferBounds::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("XDG_CACHE_HOME", m_dir.filePath("cache").toLocal8Bit());
    TransferDeadlines deadlines;
    deadlines.pictureMs = kPictureDeadlineMs;
    deadlines.pageMs = 10000;
    BoundedNetworkAccessManager::setDefaultDeadlines(deadlines);
}

void TestTransferBounds::init()
{
    CloudAvatarStore::instance().clear();
}

// 1,100 avatars of a host that never answers, under the usual limit of
// 1,024 open files: the program keeps room for its files and settings.
void TestTransferBounds::aSilentHostHoldsFewConnections()
{
    rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit usual = old;
    usual.rlim_cur = qMin<rlim_t>(1024, old.rlim_max);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &usual), 0);
    auto restore = qScopeGuard([&old] { setrlimit(RLIMIT_NOFILE, &old); });

    Standin::StandinService service;
    QVERIFY(service.start());
    service.setFault("*", Fault::silence());
    CloudAvatarStore &store = CloudAvatarStore::instance();
    // The deadline is not what ends them here.
    CloudAvatarStore::Limits limits = store.limits();
    limits.transferTimeoutMs = 120000;
    store.setLimits(limits);
    TransferDeadlines patient = BoundedNetworkAccessManager::defaultDeadlines();
    patient.pictureMs = 120000;
    BoundedNetworkAccessManager::setDefaultDeadlines(patient);
    auto shorten = qScopeGuard([] {
        TransferDeadlines deadlines = BoundedNetworkAccessManager::defaultDeadlines();
        deadlines.pictureMs = kPictureDeadlineMs;
        BoundedNetworkAccessManager::setDefaultDeadlines(deadlines);
    });
    QObject requester;
    for (int i = 0; i < 1100; ++i)
        store.fetch(service.rootUrl().resolved(QUrl(QStringLiteral("/avatars/%1.png").arg(i))).toString(), &requester);
    QCOMPARE(store.pendingCount(), 1100);
    const int perHost = ConnectionSlots::instance().limits().perHost;
    QTest::qWaitFor([&service, perHost] { return service.requestCount() >= perHost; }, 10000);
    QTest::qWait(300); // room for any connection past the bound

    QTemporaryFile file(m_dir.filePath("still-opens-XXXXXX"));
    QVERIFY2(file.open(), qPrintable(file.errorString()));
    QSettings settings(m_dir.filePath("settings.ini"), QSettings::IniFormat);
    settings.setValue("saved", 1);
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
    QCOMPARE(service.requestCount(), perHost);
    QCOMPARE(service.mostConnectionsOpen(), perHost);
    QCOMPARE(service.connectionsAccepted(), perHost);

    store.release(&requester);
    QCOMPARE(store.pendingCount(), 0);
    QTRY_COMPARE(service.openConnections(), 0);
    QCOMPARE(ConnectionSlots::instance().openCount(), 0);
    QCOMPARE(ConnectionSlots::instance().waitingCount(), 0);
    store.setLimits(CloudAvatarStore::Limits());
}

void TestTransferBounds::tricklingPicturesEndAtTheirDeadline_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("trickling");
    // More than one host's connections: the later ones wait their turn.
    QTest::newRow("avatar store") << "avatar store" << 8;
    QTest::newRow("title bar") << "title bar" << 1;
    QTest::newRow("profile page") << "profile page" << 1;
    // As many as the guide's places, and a fifth picture behind them.
    QTest::newRow("usage guide") << "usage guide" << 4;
}

// A byte every 300 ms never lets the idle time-out fire; the deadline ends
// the transfer, and a good picture asked for later still arrives.
void TestTransferBounds::tricklingPicturesEndAtTheirDeadline()
{
    QFETCH(QString, place);
    QFETCH(int, trickling);
    Standin::StandinService service;
    QVERIFY(service.start());
    QStringList slow;
    for (int i = 0; i < trickling; ++i) {
        const QString path = QStringLiteral("/slow/%1.png").arg(i);
        slow << service.serveBytes(path, Standin::avatarPng(64, 64, 0x336699), "image/png").toString();
        service.setFault(path, Fault::trickle(kTrickleMs));
    }
    const QString good = service.serveBytes("/good.png", Standin::avatarPng(64, 64, 0x993366), "image/png").toString();
    // Far less than the trickled answers take, with room for a loaded machine.
    const int endsWithin = kPictureDeadlineMs + 4000;
    QElapsedTimer clock;
    clock.start();
    if (place == QLatin1String("avatar store")) {
        CloudAvatarStore &store = CloudAvatarStore::instance();
        QSignalSpy stored(&store, &CloudAvatarStore::avatarStored);
        QSignalSpy failed(&store, &CloudAvatarStore::avatarFailed);
        QObject requester;
        for (const QString &address : std::as_const(slow))
            store.fetch(address, &requester);
        QTRY_COMPARE(service.floodsStarted(), ConnectionSlots::instance().limits().perHost);
        store.fetch(good, &requester);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), trickling, endsWithin);
        QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 1, 5000);
        QCOMPARE(stored.at(0).at(0).toString(), good);
    } else if (place == QLatin1String("title bar")) {
        CustomTitleBar bar;
        bar.resize(1280, 64);
        bar.setAvatar(slow.at(0));
        QTRY_COMPARE(service.floodsStarted(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isAvatarPending(slow.at(0)), endsWithin);
        QVERIFY(!bar.isAvatarCached(slow.at(0)));
        bar.setAvatar(good);
        QTRY_VERIFY_WITH_TIMEOUT(bar.isAvatarCached(good), 5000);
    } else if (place == QLatin1String("profile page")) {
        CustomUserProfilePage page;
        page.setAvatarUrl(slow.at(0));
        QTRY_COMPARE(service.floodsStarted(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!page.avatarReply, endsWithin);
        QVERIFY(!page.avatarCache.contains(slow.at(0)));
        page.setAvatarUrl(good);
        QTRY_VERIFY_WITH_TIMEOUT(page.avatarCache.contains(good), 5000);
    } else {
        QByteArray html;
        for (const QString &address : std::as_const(slow))
            html += "<img src=\"" + address.toUtf8() + "\">";
        html += "<img src=\"" + good.toUtf8() + "\">";
        InstructionGuideContent content(service.serveBytes("/guide.html", html, "text/html"), nullptr);
        QTRY_COMPARE(service.floodsStarted(), trickling);
        QTRY_COMPARE_WITH_TIMEOUT(content.pendingCount(), 0, endsWithin + 5000);
        QCOMPARE(content.state(), InstructionGuideContent::State::Shown);
        QCOMPARE(content.pictureLabels().size(), 1);
        QCOMPARE(service.requestCount("/good.png"), 1);
    }
    QVERIFY2(clock.elapsed() >= kPictureDeadlineMs, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(service.openFloods(), 0);
}

// A picture is shown once it is decoded, while a slow one is still on its
// way; the slow one missing its deadline leaves the page as it is.
void TestTransferBounds::theGuideShowsPicturesAsTheyArrive()
{
    Standin::StandinService service;
    QVERIFY(service.start());
    const QUrl shown = service.serveBytes("/a.ppm", Standin::GuideSite::ppm(QSize(716, 300), 0x3366CC), "image/x-portable-pixmap");
    const QUrl slow = service.serveBytes("/b.ppm", Standin::GuideSite::ppm(QSize(716, 200), 0xCC3366), "image/x-portable-pixmap");
    service.setFault("/b.ppm", Fault::trickle(kTrickleMs));
    const QByteArray html = "<img src=\"" + shown.toEncoded() + "\"><img src=\"" + slow.toEncoded() + "\">";
    InstructionGuideContent content(service.serveBytes("/guide.html", html, "text/html"), nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(content.state(), InstructionGuideContent::State::Shown, 5000);
    QCOMPARE(content.pendingCount(), 1);
    QCOMPARE(content.pictureLabels().size(), 1);
    QCOMPARE(content.pictureLabels().at(0)->height(), 300);
    QTRY_COMPARE_WITH_TIMEOUT(content.pendingCount(), 0, kPictureDeadlineMs + 4000);
    QCOMPARE(content.state(), InstructionGuideContent::State::Shown);
    QCOMPARE(content.pictureLabels().size(), 1);
}

QTEST_MAIN(TestTransferBounds)
#include "tst_TransferBounds.moc"
