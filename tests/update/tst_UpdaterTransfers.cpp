/*
 * Drives a real updater inside the test process against a local service that floods it, sends very
 * large bodies or goes past a size limit. Each test sets the service's behaviour, shortens the
 * time limits where needed, attaches its spies and only then starts the check or download. It
 * waits in the event loop, which the service needs to answer, until a signal tells the outcome.
 * Afterwards it compares memory growth, the longest pause of the loop and the connections still
 * open with fixed bounds.
 */
#include "GuiStallDetector.h"
#include "ResidentMemory.h"
#include "UpdateTestEnvironment.h"
#include "standin/StandinService.h"
#include "net/BoundedNetworkAccessManager.h"
#include "update/RemoteUpdater.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace RemoteUpdate;

// The updater against a hostile or a very large answer: what it holds in
// memory, how long the GUI thread waits, and where it stops.
namespace {

// Names both the address the updater asks and the route given a fault, so the two cannot drift
// apart.
const QString kCheckEndpoint = QStringLiteral("home/common/pcUpdate");

constexpr qint64 kMiB = 1024 * 1024;

} // namespace

class TestUpdaterTransfers : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void checkAgainstFlood_data();
    void checkAgainstFlood();
    void teardownDuringFlood_data();
    void teardownDuringFlood();
    void largeInstallerLeavesTheGuiFree();
    void installerOverTheCapIsRefused_data();
    void installerOverTheCapIsRefused();
    void theInstallerHasItsOwnDeadline();

private:
    std::unique_ptr<RemoteUpdater> makeUpdater(const UpdaterTimings &t);
    UpdateInfo offerFor(const QUrl &url, const QString &sha256) const;

    // Declared before the service and so destroyed after it.
    UpdateTestEnvironment env;
    std::unique_ptr<Standin::StandinService> service;
};

// Qt Test calls this before each test function and each row. A new service starts with no faults
// and no counted requests, and files from an earlier download are gone.
void TestUpdaterTransfers::init()
{
    service = std::make_unique<Standin::StandinService>();
    QVERIFY(service->start());
    QDir(env.tempDir() + QStringLiteral("/RemoteUpdate")).removeRecursively();
}

// Returns an owner, so a test can end the updater's life at a moment of its choosing, as
// teardownDuringFlood does.
std::unique_ptr<RemoteUpdater> TestUpdaterTransfers::makeUpdater(const UpdaterTimings &t)
{
    auto u = std::make_unique<RemoteUpdater>(t);
    u->setManifestUrl(service->baseUrl().resolved(QUrl(kCheckEndpoint)));
    // The service speaks plain HTTP, so the updater has to be told to accept it.
    u->setAllowInsecureHttp(true);
    return u;
}

// Tests pass this straight to downloadAndInstall, so no manifest is fetched and the offer needs no
// signature.
UpdateInfo TestUpdaterTransfers::offerFor(const QUrl &url, const QString &sha256) const
{
    UpdateInfo info;
    info.latestVersion = QStringLiteral("9.0.0");
    info.downloadUrl = url.toString();
    info.sha256 = sha256;
    info.minSupportedVersion = QStringLiteral("1.0.0");
    return info;
}

void TestUpdaterTransfers::checkAgainstFlood_data()
{
    QTest::addColumn<int>("kind");
    // The kind travels through the table as an int and is cast back to the enum where it is
    // fetched.
    QTest::newRow("one-byte chunks") << int(Standin::Fault::EndlessChunks);
    QTest::newRow("header lines") << int(Standin::Fault::EndlessHeaders);
}

// Every attempt ends on the flood at once, so the check with its retries
// is over long before its time-out, having held little.
void TestUpdaterTransfers::checkAgainstFlood()
{
    QFETCH(int, kind);
    service->setFault(kCheckEndpoint, Standin::Fault{Standin::Fault::Kind(kind), 0, {}, {}, 0});
    UpdaterTimings t;
    // Longer than the 3000 ms the test waits below, so a check that ended only by this time-out
    // would be missed and fail the test.
    t.checkTimeoutMs = 5000;
    // Keeps the pauses between attempts short, so the retries fit into the wait.
    t.retryBaseDelayMs = 20;
    auto u = makeUpdater(t);
    QSignalSpy failed(u.get(), &RemoteUpdater::checkFailed);
    QSignalSpy retrying(u.get(), &RemoteUpdater::checkRetrying);
    GuiStallDetector stalls;
    {
        // The scope limits the memory measurement to the check, and growth is read before it
        // closes.
        PeakMemory memory;
        stalls.start();
        u->checkForUpdates();
        (void)QTest::qWaitFor([&] { return failed.count() > 0; }, 3000);
        stalls.stop();
        QVERIFY2(memory.growth() <= 20 * kMiB, qPrintable(QStringLiteral("%1 MiB").arg(memory.growth() / kMiB)));
    }
    QCOMPARE(failed.count(), 1);
    // Two retries and one final failure mean three attempts, each of them met by the flood.
    QCOMPARE(retrying.count(), 2);
    // The reason counts too: the answer itself must have ended the check, not the clock.
    QVERIFY2(!failed.at(0).at(0).toString().contains(QLatin1String("timed out")),
             qPrintable(failed.at(0).at(0).toString()));
    QVERIFY2(stalls.longestGapMs() <= GuiStallDetector::bound(), qPrintable(QString::number(stalls.longestGapMs())));
    // Closing reaches the service through the event loop, so the count is awaited rather than read
    // once.
    QTRY_COMPARE(service->openFloods(), 0);
}

void TestUpdaterTransfers::teardownDuringFlood_data() { checkAgainstFlood_data(); }

// However the check against a flood ended (a time-out here at the
// latest), tearing the updater down waits for nothing and leaves no
// connection open.
void TestUpdaterTransfers::teardownDuringFlood()
{
    QFETCH(int, kind);
    service->setFault(kCheckEndpoint, Standin::Fault{Standin::Fault::Kind(kind), 0, {}, {}, 0});
    UpdaterTimings t;
    t.checkTimeoutMs = 1000;
    // One attempt only, so the first failure is final and no retry is pending at teardown.
    t.maxRetries = 0;
    auto u = makeUpdater(t);
    QSignalSpy failed(u.get(), &RemoteUpdater::checkFailed);
    u->checkForUpdates();
    QTRY_COMPARE(failed.count(), 1);
    QTest::qWait(300);
    GuiStallDetector stalls;
    // Started just before the updater is destroyed, so a destructor that waits shows up as a gap.
    stalls.start();
    u.reset();
    // The loop must turn again after the destruction before the gap can be measured.
    QTest::qWait(20);
    stalls.stop();
    QVERIFY2(stalls.longestGapMs() <= GuiStallDetector::bound(), qPrintable(QString::number(stalls.longestGapMs())));
    QTRY_COMPARE(service->openFloods(), 0);
}

// The body goes to the file as it comes, hashed on the way; the commit
// runs on the file's worker, and the window never waits for either.
void TestUpdaterTransfers::largeInstallerLeavesTheGuiFree()
{
    Standin::GeneratedBody body;
    body.head = "#!/bin/sh\nexit 0\n"; // started after the check: it ends at once
    // Four times the 64 MiB of growth allowed below, so a body kept whole in memory cannot pass.
    body.totalBytes = 256 * kMiB;
    const QUrl url = service->serveGenerated(QStringLiteral("/files/KAVRO_Setup_9.0.0.exe"), body);
    // Worked out before the stall detector starts, so hashing 256 MiB here is not counted against
    // the updater.
    const QString sha256 = QString::fromLatin1(body.sha256Hex());
    auto u = makeUpdater(UpdaterTimings{});
    QSignalSpy finished(u.get(), &RemoteUpdater::downloadFinished);
    QSignalSpy failed(u.get(), &RemoteUpdater::downloadFailed);
    QSignalSpy mismatch(u.get(), &RemoteUpdater::hashVerificationFailed);
    QSignalSpy progress(u.get(), &RemoteUpdater::downloadProgress);
    GuiStallDetector stalls;
    PeakMemory memory;
    stalls.start();
    u->downloadAndInstall(offerFor(url, sha256));
    // Waits for whichever of the three outcomes comes first; an unexpected one is then reported at
    // once instead of after 90 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() + failed.count() + mismatch.count() > 0, 90000);
    stalls.stop();
    QCOMPARE(failed.count(), 0);
    QCOMPARE(mismatch.count(), 0);
    const QString path = env.downloadDir() + QStringLiteral("/KAVRO_Setup_9.0.0.exe");
    QCOMPARE(finished.at(0).at(0).toString(), path);
    QCOMPARE(QFileInfo(path).size(), body.totalBytes);
    // The download is started as a program, so its owner needs the right to execute it.
    QVERIFY(QFileInfo(path).permissions() & QFile::ExeOwner);
    QVERIFY(progress.count() > 2);
    // The last report must be complete: bytes received and expected total both equal 268435456.
    QCOMPARE(progress.last().at(0).toLongLong(), body.totalBytes);
    QCOMPARE(progress.last().at(1).toLongLong(), body.totalBytes);
    QVERIFY2(stalls.longestGapMs() <= GuiStallDetector::bound(), qPrintable(QString::number(stalls.longestGapMs())));
    // Read after the transfer, so the growth covers the download, hashing and commit together.
    QVERIFY2(memory.growth() <= 64 * kMiB, qPrintable(QStringLiteral("%1 MiB").arg(memory.growth() / kMiB)));
    QFile::remove(path);
}

void TestUpdaterTransfers::installerOverTheCapIsRefused_data()
{
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QString>("error");
    // Both texts name the cap set by the test, 1 MiB or 1048576 bytes; the wording tells which of
    // the two checks refused.
    QTest::newRow("length announced") << true << "Download is larger than 1048576 bytes";
    QTest::newRow("chunked") << false << "Download without Content-Length is larger than 1048576 bytes";
}

// An announced length past the cap is refused before the body; without
// one, the download stops where it passes the cap. Neither is retried.
void TestUpdaterTransfers::installerOverTheCapIsRefused()
{
    QFETCH(bool, announced);
    QFETCH(QString, error);
    Standin::GeneratedBody body;
    // Sixteen times the cap, so a download that is not cut short stands out clearly in the bytes
    // received.
    body.totalBytes = 16 * kMiB;
    body.announceLength = announced;
    const QUrl url = service->serveGenerated(QStringLiteral("/files/setup.exe"), body);
    UpdaterTimings t;
    t.maxDownloadBytes = kMiB;
    t.retryBaseDelayMs = 20;
    auto u = makeUpdater(t);
    QSignalSpy failed(u.get(), &RemoteUpdater::downloadFailed);
    QSignalSpy retrying(u.get(), &RemoteUpdater::downloadRetrying);
    QSignalSpy finished(u.get(), &RemoteUpdater::downloadFinished);
    QSignalSpy mismatch(u.get(), &RemoteUpdater::hashVerificationFailed);
    qint64 received = 0;
    // Keeps the highest count reported, and stays 0 if no progress is ever signalled.
    connect(u.get(), &RemoteUpdater::downloadProgress, this, [&](qlonglong bytes) { received = qMax(received, bytes); });
    u->downloadAndInstall(offerFor(url, QString::fromLatin1(body.sha256Hex())));
    QTRY_VERIFY_WITH_TIMEOUT(failed.count() + finished.count() + mismatch.count() > 0, 20000);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), error);
    // With an announced length not one byte of progress may be reported. Without it, data already
    // on its way may overshoot the cap, so up to twice the cap is allowed.
    if (announced)
        QCOMPARE(received, qint64(0));
    else
        QVERIFY2(received <= 2 * kMiB, qPrintable(QString::number(received)));
    // Three times the base delay, so a retry planned after that delay would have had time to show.
    QTest::qWait(60);
    QCOMPARE(retrying.count(), 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(u->currentState(), RemoteUpdater::Idle);
    // Counted on the service's side, so a repeated request would be seen even without a retry
    // signal.
    QCOMPARE(service->requestCount(QStringLiteral("/files/setup.exe")), 1);
    // Hidden files are included, so a partial file under a dotted name would be found too.
    QTRY_COMPARE(QDir(env.downloadDir()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

// Service calls end within moments here; the installer, on the same
// manager, has the long deadline of its kind and arrives whole.
void TestUpdaterTransfers::theInstallerHasItsOwnDeadline()
{
    TransferDeadlines deadlines;
    // So short that 16 MiB could not arrive in time if the installer were treated as a service
    // call.
    deadlines.serviceCallMs = 1;
    BoundedNetworkAccessManager::setDefaultDeadlines(deadlines);
    // The defaults belong to the whole process. The guard restores them even when a failed check
    // leaves the function early.
    const auto restore = qScopeGuard([] { BoundedNetworkAccessManager::setDefaultDeadlines(TransferDeadlines{}); });
    Standin::GeneratedBody body;
    body.head = "#!/bin/sh\nexit 0\n";
    body.totalBytes = 16 * kMiB;
    const QUrl url = service->serveGenerated(QStringLiteral("/files/KAVRO_Setup_9.0.0.exe"), body);
    UpdaterTimings t;
    t.retryBaseDelayMs = 20;
    auto u = makeUpdater(t);
    QSignalSpy finished(u.get(), &RemoteUpdater::downloadFinished);
    QSignalSpy failed(u.get(), &RemoteUpdater::downloadFailed);
    QSignalSpy retrying(u.get(), &RemoteUpdater::downloadRetrying);
    u->downloadAndInstall(offerFor(url, QString::fromLatin1(body.sha256Hex())));
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() + failed.count() > 0, 30000);
    QCOMPARE(failed.count(), 0);
    // A retry would mean that a first attempt was cut off and a later success covered it up.
    QCOMPARE(retrying.count(), 0);
    // The wait ended with an outcome and none was a failure, so the first entry exists here.
    QFile::remove(finished.at(0).at(0).toString());
}

// There is no window here: the GUI thread of these tests is the main thread running a
// QCoreApplication event loop.
QTEST_GUILESS_MAIN(TestUpdaterTransfers)
#include "tst_UpdaterTransfers.moc"
