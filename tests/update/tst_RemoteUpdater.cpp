/*
 * Runs RemoteUpdater against a local test server and judges it by its signals, its state, the
 * requests the server saw and the files left in the download folder. A typical test sets the
 * server's responses, builds an updater with makeUpdater, attaches signal spies, starts a check or
 * a download, and spins the event loop until a closing signal arrives. Spies have to be attached
 * before the start, because refusals and the started signals are emitted inside the call itself.
 * The key pair is made once for the whole run, while the server is replaced and the folder cleared
 * before each test or data row.
 */
#include "UpdateManifestFixture.h"
#include "platform/SettingsStore.h"
#include "UpdateTestEnvironment.h"
#include "update/RemoteUpdater.h"

#include "FileSizeLimit.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace RemoteUpdate;
using namespace UpdateManifestFixture;
using Response = UpdateTestServer::Response;

namespace {

// makeUpdater hands this key to the updater and checkRequestIsSigned recomputes the signature from
// it, so both sides have to use the same bytes.
const QByteArray kSigningKey = "0123456789abcdef0123456789abcdef";

// Leaves maxRetries and maxDownloadBytes at their defaults. Tests that do not set maxRetries rely
// on a default of two retries, which makes three attempts in all.
UpdaterTimings fastTimings()
{
    UpdaterTimings t;
    // Both timeouts stay below the five seconds that QTRY_COMPARE waits by default, so a single
    // hanging attempt is reported by the updater before the macro gives up.
    t.checkTimeoutMs = 3000;
    t.downloadIdleTimeoutMs = 3000;
    // The delay doubles with each retry: 20 ms before the first and 40 ms before the second. The
    // expected texts in the retry tests contain these numbers.
    t.retryBaseDelayMs = 20;
    t.diagnosticsSampleMs = 50;
    t.diagnosticsStallMs = 100;
    return t;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order they are
// declared. A slot ending in _data fills the table for the slot of the same name, which then runs
// once per row. The helpers are not slots, so they are not taken for tests.
class TestRemoteUpdater : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void checkRequestIsSigned();
    void checkWithoutKeySendsEmptySign();
    void oversizedManifestFailsWithoutRetry();
    void retryTextKeepsPercentSequences();
    void hugeErrorCodeIsRangeChecked();
    void checkOutcomes_data();
    void checkOutcomes();
    void checkRefusesBadAddresses_data();
    void checkRefusesBadAddresses();
    void failingCheckRetriesOnSchedule();
    void checkTimesOutAndRetries();
    void busyRule();
    void retryDuringOtherOperationIsRefused();
    void downloadStartsInstallerWithoutRunner();
    void hashCheck_data();
    void hashCheck();
    void installerNamesStayInsideFolder_data();
    void installerNamesStayInsideFolder();
    void openDownloadFolderIsRefused();
    void downloadLargerThanAnnouncedFails();
    void downloadWithoutLengthHasCeiling_data();
    void downloadWithoutLengthHasCeiling();
    void downloadRetriesAfterNetworkError();
    void downloadIdleTimeout();
    void failedDownloadKeepsEarlierFile();
    void downloadCutShortByTheDiskFails();
    void destroyingDuringDownloadLeavesNothing();

private:
    std::unique_ptr<RemoteUpdater> makeUpdater(const UpdaterTimings &t = fastTimings());
    // Returns the text of the script and writes nothing to disk; the caller serves that text as
    // the download.
    QString writeInstallerScript(const QString &marker);
    QString markerPath() const { return env.path(QStringLiteral("marker")); }

    // Has to stay above keys, whose initialiser calls env.path(). Members are built in the order
    // they are declared, so swapping the two would use env before it exists.
    UpdateTestEnvironment env;
    UpdateTestKeys keys{env.path(QString())};
    std::unique_ptr<UpdateTestServer> server;
};

// Runs once, before the first test. If making the keys fails here, Qt Test runs none of the test
// functions, since no manifest could be signed.
void TestRemoteUpdater::initTestCase()
{
    QVERIFY2(!keys.generate(QStringLiteral("good")).isEmpty(), qPrintable(keys.lastError()));
}

// Runs before each test function and again before each data row. A new server starts with an empty
// request record, which the exact request counts in the tests depend on.
void TestRemoteUpdater::init()
{
    server = std::make_unique<UpdateTestServer>();
    QVERIFY(server->listen());
    // A folder that does not exist counts as removed, so the first test needs no special case.
    QDir(env.tempDir() + QStringLiteral("/RemoteUpdate")).removeRecursively();
    // The installer test waits for this file to appear; one left from an earlier run would end
    // that wait too soon.
    QFile::remove(markerPath());
}

// Reads the address from the current server, so it can be called only after init() has made one.
// Tests that need other settings change them on the returned updater before starting anything.
std::unique_ptr<RemoteUpdater> TestRemoteUpdater::makeUpdater(const UpdaterTimings &t)
{
    auto u = std::make_unique<RemoteUpdater>(t);
    u->setManifestUrl(server->url(kManifestPath));
    u->setAllowInsecureHttp(true);
    // With signatures required, a test that expects an offer to be accepted has to sign it with
    // the "good" key whose public half is set below.
    u->setRequireManifestSignature(true);
    u->setTrustedManifestPublicKeyPem(keys.publicKeyPem(QStringLiteral("good")));
    u->setRequestSigningKey(kSigningKey);
    return u;
}

// The stand-in installer: records its arguments in the marker file.
QString TestRemoteUpdater::writeInstallerScript(const QString &marker)
{
    // The arguments go to a .tmp file that is renamed at the end, so the marker appears only once
    // it is complete and can be read as soon as it exists. Each argument gets its own line. arg()
    // fills all three %1 places and leaves %s for the shell. The path stands in single quotes, so
    // it must not contain one.
    return QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\nmv '%1.tmp' '%1'\n")
        .arg(marker);
}

// Checks the request itself: an empty POST whose "sign" header is the hex HMAC-SHA1, under the
// signing key, of that key followed by the timestamp header.
void TestRemoteUpdater::checkRequestIsSigned()
{
    // Fixes the language for this test: en_US has to arrive as "en" in the lang header, whatever
    // the machine's own locale is.
    Platform::SettingsStore::global().setValue(QStringLiteral("ui/locale"), QStringLiteral("en_US"));
    UpdateInfo info = offer(*server, QStringLiteral("/f/setup.exe"), "x");
    // Signing comes after the last change to info and before manifestJson turns it into the
    // response, so that the signature fits what is sent.
    keys.signManifest(QStringLiteral("good"), info);
    server->setResponse(kManifestPath, Response::ok(envelope(manifestJson(info))));
    auto u = makeUpdater();
    QSignalSpy finished(u.get(), &RemoteUpdater::checkFinished);
    QSignalSpy started(u.get(), &RemoteUpdater::checkStarted);
    u->checkForUpdates();
    // Compared without waiting, because checkStarted and the change to Checking have to happen
    // inside checkForUpdates, before any network event is handled.
    QCOMPARE(started.count(), 1);
    QCOMPARE(u->currentState(), RemoteUpdater::Checking);
    QTRY_COMPARE(finished.count(), 1);
    // Done ahead of the comparisons below, since a failing QCOMPARE returns from the function at
    // once and would leave the setting in the global store for later tests.
    Platform::SettingsStore::global().remove(QStringLiteral("ui/locale"));

    QCOMPARE(server->requests().size(), 1);
    const auto r = server->requests().first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.body, QByteArray());
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(r.headers.value("user-agent"), QByteArray("KAVRO/1.1.10 (RemoteUpdate)"));
    QCOMPARE(r.headers.value("lang"), QByteArray("en"));
    const QByteArray ts = r.headers.value("timestamp");
    // The header holds seconds since the epoch. A missing or unreadable one converts to 0 and
    // fails here. The hash below uses the bytes as they were sent, so a small clock difference
    // does not affect it.
    QVERIFY(qAbs(ts.toLongLong() - QDateTime::currentSecsSinceEpoch()) < 60);
    const QByteArray expected =
        QMessageAuthenticationCode::hash(kSigningKey + ts, kSigningKey, QCryptographicHash::Sha1).toHex();
    QCOMPARE(r.headers.value("sign"), expected);
}

// Only the request matters here, so a 404 is answer enough, and with no retries the check ends
// after one request.
void TestRemoteUpdater::checkWithoutKeySendsEmptySign()
{
    server->setResponse(kManifestPath, Response::withStatus(404));
    UpdaterTimings t = fastTimings();
    t.maxRetries = 0;
    auto u = makeUpdater(t);
    u->setRequestSigningKey(QByteArray());
    QSignalSpy finished(u.get(), &RemoteUpdater::checkFinished);
    u->checkForUpdates();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(server->requests().size(), 1);
    const auto headers = server->requests().first().headers;
    // value() returns an empty array for a missing header too, so this line is what tells an empty
    // "sign" header from an absent one.
    QVERIFY(headers.contains("sign"));
    QCOMPARE(headers.value("sign"), QByteArray());
}

// An oversized reply has to end the check at once, without the retries that a failed request gets.
void TestRemoteUpdater::oversizedManifestFailsWithoutRetry()
{
    // Valid JSON, just over the 1 MiB ceiling.
    UpdateInfo info = offer(*server, QStringLiteral("/f/setup.exe"), "x");
    // The notes alone take 1048576 bytes, exactly the ceiling, so the JSON around them puts the
    // response over it.
    info.releaseNotes = QString(1 << 20, QLatin1Char('n'));
    // The signature is valid, so size is the only ground for refusing this manifest.
    keys.signManifest(QStringLiteral("good"), info);
    server->setResponse(kManifestPath, Response::ok(envelope(manifestJson(info))));
    auto u = makeUpdater();
    QSignalSpy available(u.get(), &RemoteUpdater::updateAvailable);
    QSignalSpy failed(u.get(), &RemoteUpdater::checkFailed);
    QSignalSpy retrying(u.get(), &RemoteUpdater::checkRetrying);
    QSignalSpy finished(u.get(), &RemoteUpdater::checkFinished);
    u->checkForUpdates();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Manifest response is larger than 1048576 bytes"));
    // Five times the first retry delay of 20 ms: a retry scheduled by mistake would fire in this
    // time and show up in the counts below.
    QTest::qWait(100);
    QCOMPARE(retrying.count(), 0);
    QCOMPARE(available.count(), 0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(server->requestCount(kManifestPath), 1);
    QCOMPARE(u->currentState(), RemoteUpdater::Idle);
}

// The server's reason phrase ends up in the retry message. If that message were built with chained
// arg() calls, the %1 and %2 inside the phrase would be replaced by the values filled in later.
void TestRemoteUpdater::retryTextKeepsPercentSequences()
{
    Response odd = Response::withStatus(503);
    odd.reason = "Busy %2 %1";
    server->setResponse(kManifestPath, odd);
    UpdaterTimings t = fastTimings();
    // One retry gives exactly one checkRetrying followed by checkFailed, so the same reason can be
    // compared in both signals.
    t.maxRetries = 1;
    auto u = makeUpdater(t);
    QSignalSpy failed(u.get(), &RemoteUpdater::checkFailed);
    QSignalSpy retrying(u.get(), &RemoteUpdater::checkRetrying);
    u->checkForUpdates();
    QTRY_COMPARE(failed.count(), 1);
    const QString reason = failed.at(0).at(0).toString();
    QVERIFY2(reason.contains(QLatin1String("Busy %2 %1")), qPrintable(reason));
    QCOMPARE(retrying.count(), 1);
    // The expected text is joined with + rather than arg(), so the percent sequences in the reason
    // stay untouched on this side as well.
    QCOMPARE(retrying.at(0).at(0).toString(), reason + QStringLiteral(" \u2014 retrying update check in 20 ms (1/1)."));
}

// Converting a double outside the integer range is undefined in C++, so the value has to be
// range-checked before it is converted. 1e300 is far beyond any integer type.
void TestRemoteUpdater::hugeErrorCodeIsRangeChecked()
{
    // Not representable as an integer: counts as no error code, so the
    // manifest inside is used.
    UpdateInfo info = offer(*server, QStringLiteral("/f/setup.exe"), "x");
    // The "up to date" row of checkOutcomes shows 1.1.10 to be the running version, so 9.0.0
    // counts as an update.
    info.latestVersion = QStringLiteral("9.0.0");
    keys.signManifest(QStringLiteral("good"), info);
    QJsonObject top{{QStringLiteral("errorCode"), 1e300}, {QStringLiteral("message"), QStringLiteral("m")},
                    {QStringLiteral("data"), manifestJson(info)}};
    server->setResponse(kManifestPath, Response::ok(QJsonDocument(top).toJson()));
    auto u = makeUpdater();
    QSignalSpy available(u.get(), &RemoteUpdater::updateAvailable);
    QSignalSpy finished(u.get(), &RemoteUpdater::checkFinished);
    u->checkForUpdates();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(available.count(), 1);
}

// Each row pairs a response body with the one outcome it must lead to. belowMin is read only for
// rows whose outcome is "available".
void TestRemoteUpdater::checkOutcomes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome"); // "available", "upToDate" or the failure text
    QTest::addColumn<bool>("belowMin");

    // Gives offer() the server argument it needs. Nothing is downloaded in these rows, so it is
    // never told to listen.
    UpdateTestServer dummy;
    const auto signedOffer = [&](const QString &latest, const QString &minimum) {
        UpdateInfo i = offer(dummy, QStringLiteral("/f/setup.exe"), "x");
        i.latestVersion = latest;
        i.minSupportedVersion = minimum;
        // Signed after both versions are set, so a row fails or succeeds for its own reason and
        // not for a stale signature.
        keys.signManifest(QStringLiteral("good"), i);
        return manifestJson(i);
    };
    QTest::newRow("enveloped newer") << envelope(signedOffer("9.0.0", "1.0")) << "available" << false;
    QTest::newRow("bare manifest") << QJsonDocument(signedOffer("9.0.0", "1.0")).toJson() << "available" << false;
    QTest::newRow("up to date") << envelope(signedOffer("1.1.10", "1.0")) << "upToDate" << false;
    // The latest version is the running one, yet an update is still offered: comparing part by
    // part, 1.1.10 is below 1.2 because 1 is less than 2 in the second place.
    QTest::newRow("below minimum") << envelope(signedOffer("1.1.10", "1.2")) << "available" << true;
    // The manifest inside is valid and newer, so this row shows that a non-zero error code wins
    // over the data sent with it.
    QTest::newRow("service error") << envelope(signedOffer("9.0.0", ""), 1001, QStringLiteral("bad product"))
                                   << "Update API errorCode=1001, message=bad product" << false;
    // The expected text speaks of latestVersion and not of error 1001: with data that is no
    // object, the outer object is itself read as a manifest, as in the bare row.
    QTest::newRow("data not an object") << QByteArray(R"({"errorCode":1001,"data":"x"})")
                                        << "Missing or invalid latestVersion" << false;
    QTest::newRow("not json") << QByteArray("<html>") << "Invalid manifest JSON: illegal value" << false;
    // An array is well-formed JSON, so the parser has no error to report and its text says so; the
    // manifest is refused because the top level is no object.
    QTest::newRow("json array") << QByteArray("[]") << "Invalid manifest JSON: no error occurred" << false;
}

// Any complete reply settles the check on the first attempt, even when its content is bad. The
// retries seen in failingCheckRetriesOnSchedule are for requests that fail.
void TestRemoteUpdater::checkOutcomes()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    QFETCH(bool, belowMin);
    server->setResponse(kManifestPath, Response::ok(body));
    auto u = makeUpdater();
    QSignalSpy available(u.get(), &RemoteUpdater::updateAvailable);
    QSignalSpy upToDate(u.get(), &RemoteUpdater::upToDate);
    QSignalSpy failed(u.get(), &RemoteUpdater::checkFailed);
    QSignalSpy retrying(u.get(), &RemoteUpdater::checkRetrying);
    QSignalSpy finished(u.get(), &RemoteUpdater::checkFinished);
    u->checkForUpdates();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(u->currentState(), RemoteUpdater::Idle);
    QCOMPARE(retrying.count(), 0);
    if (outcome == QLatin1String("available")) {
        QCOMPARE(available.count(), 1);
        const auto info = available.at(0).at(0).value<UpdateInfo>();
        QCOMPARE(info.belowMinSupported, belowMin);
        // An update is expected to be forced exactly when the running version is below the
        // supported minimum, so the same column serves both flags.
        QCOMPARE(info.force, belowMin);
    } else if (outcome == QLatin1String("upToDate")) {
        QCOMPARE(upToDate.count(), 1);
    } else {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), outcome);
        // A sum of zero shows that neither of the other outcomes was reported alongside the
        // failure.
        QCOMPARE(available.count() + upToDate.count(), 0);
    }
}

void TestRemoteUpdater::checkRefusesBadAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowHttp");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << "" << true << "Manifest URL is not set or invalid";
    // Allowing HTTP does not open the door to other schemes, so this row fails even with the flag
    // on.
    QTest::newRow("ftp") << "ftp://127.0.0.1/x" << true << "Manifest URL must use http:// or https://";
    QTest::newRow("http not allowed") << "http://127.0.0.1/x" << false << "Manifest URL must use https:// (HTTP is disabled)";
}

// The event loop never runs here, so these refusals have to be emitted inside checkForUpdates.
// checkFinished still comes, which lets a caller that waits for it go on, but checkStarted does
// not.
void TestRemoteUpdater::checkRefusesBadAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, allowHttp);
    QFETCH(QString, error);
    auto u = makeUpdater();
    u->setManifestUrl(QUrl(url));
    u->setAllowInsecureHttp(allowHttp);
    QSignalSpy failed(u.get(), &RemoteUpdater::checkFailed);
    QSignalSpy finished(u.get(), &RemoteUpdater::checkFinished);
    QSignalSpy started(u.get(), &RemoteUpdater::checkStarted);
    u->checkForUpdates();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), error);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(started.count(), 0);
}

// Follows the whole schedule: attempt, 20 ms, attempt, 40 ms, attempt, failure. The second round
// shows that the retry counter starts again at zero for a new check.
void TestRemoteUpdater::failingCheckRetriesOnSchedule()
{
    server->setResponse(kManifestPath, Response::withStatus(404));
    auto u = makeUpdater();
    QSignalSpy failed(u.get(), &RemoteUpdater::checkFailed);
    QSignalSpy retrying(u.get(), &RemoteUpdater::checkRetrying);
    QSignalSpy finished(u.get(), &RemoteUpdater::checkFinished);
    for (int round = 0; round < 2; ++round) {
        // The spies are emptied so that each round counts from zero. The server's own count runs
        // on through both rounds, which is why it is 6 at the end.
        failed.clear();
        retrying.clear();
        finished.clear();
        u->checkForUpdates();
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(finished.count(), 3); // after each attempt
        // checkFailed comes only after the last attempt; the two failures before it are reported
        // through checkRetrying alone.
        QCOMPARE(retrying.count(), 2);
        const QString reason = failed.at(0).at(0).toString();
        QVERIFY2(reason.contains(QLatin1String("Not Found")), qPrintable(reason));
        QCOMPARE(retrying.at(0).at(0).toString(), reason + QStringLiteral(" \u2014 retrying update check in 20 ms (1/2)."));
        QCOMPARE(retrying.at(1).at(0).toString(), reason + QStringLiteral(" \u2014 retrying update check in 40 ms (2/2)."));
        QCOMPARE(u->currentState(), RemoteUpdater::Idle);
    }
    QCOMPARE(server->requestCount(kManifestPath), 6); // three attempts, again after the counter reset
}

// The whole test takes about 220 ms: a timeout of 100, a delay of 20 and another timeout of 100.
void TestRemoteUpdater::checkTimesOutAndRetries()
{
    Response silent;
    silent.stall = true;
    server->setResponse(kManifestPath, silent);
    UpdaterTimings t = fastTimings();
    t.checkTimeoutMs = 100;
    t.maxRetries = 1;
    auto u = makeUpdater(t);
    QSignalSpy failed(u.get(), &RemoteUpdater::checkFailed);
    QSignalSpy retrying(u.get(), &RemoteUpdater::checkRetrying);
    u->checkForUpdates();
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Update check timed out"));
    QCOMPARE(retrying.count(), 1);
    QCOMPARE(retrying.at(0).at(0).toString(),
             QStringLiteral("Update check timed out \u2014 retrying update check in 20 ms (1/1)."));
    QCOMPARE(u->currentState(), RemoteUpdater::Idle);
}

// One updater does one thing at a time. A second request is refused with a message and must leave
// the running operation as it was.
void TestRemoteUpdater::busyRule()
{
    // A download that hangs keeps the updater busy.
    Response hang;
    hang.stall = true;
    server->setResponse(QStringLiteral("/f/setup.exe"), hang);
    // If the check were let through, it would end with some other message than the busy text
    // expected below.
    server->setResponse(kManifestPath, Response::ok("{}"));
    auto u = makeUpdater();
    QSignalSpy dlStarted(u.get(), &RemoteUpdater::downloadStarted);
    QSignalSpy dlFailed(u.get(), &RemoteUpdater::downloadFailed);
    QSignalSpy failed(u.get(), &RemoteUpdater::checkFailed);
    QSignalSpy finished(u.get(), &RemoteUpdater::checkFinished);
    u->downloadAndInstall(offer(*server, QStringLiteral("/f/setup.exe"), "x"));
    QCOMPARE(dlStarted.count(), 1);
    QCOMPARE(u->currentState(), RemoteUpdater::Downloading);
    u->checkForUpdates();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(),
             QStringLiteral("Updater is busy. Please wait for the current operation to finish."));
    // A refused check still reports checkFinished, although a download is what is running.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(u->currentState(), RemoteUpdater::Downloading);
    QCOMPARE(dlFailed.count(), 0);

    // And the other way round: only downloadFailed.
    auto checking = makeUpdater();
    server->setResponse(kManifestPath, hang);
    QSignalSpy otherDlFailed(checking.get(), &RemoteUpdater::downloadFailed);
    QSignalSpy otherDlStarted(checking.get(), &RemoteUpdater::downloadStarted);
    QSignalSpy otherFinished(checking.get(), &RemoteUpdater::checkFinished);
    checking->checkForUpdates();
    checking->downloadAndInstall(offer(*server, QStringLiteral("/f/setup.exe"), "x"));
    QCOMPARE(otherDlFailed.count(), 1);
    QCOMPARE(otherDlFailed.at(0).at(0).toString(),
             QStringLiteral("Updater is busy. Please wait for the current operation to finish."));
    QCOMPARE(otherDlStarted.count(), 0);
    // checkFinished here would wrongly tell the caller that the running check had ended.
    QCOMPARE(otherFinished.count(), 0);
    QCOMPARE(checking->currentState(), RemoteUpdater::Checking);
}

// A retry that comes due while a download is running has to give way to it, and the waiting check
// then ends with the busy failure.
void TestRemoteUpdater::retryDuringOtherOperationIsRefused()
{
    server->setResponse(kManifestPath, Response::withStatus(404));
    Response hang;
    hang.stall = true;
    server->setResponse(QStringLiteral("/f/setup.exe"), hang);
    UpdaterTimings t = fastTimings();
    // Longer than the usual 20 ms, to leave room for starting the download before the retry timer
    // fires.
    t.retryBaseDelayMs = 200;
    auto u = makeUpdater(t);
    QSignalSpy retrying(u.get(), &RemoteUpdater::checkRetrying);
    QSignalSpy failed(u.get(), &RemoteUpdater::checkFailed);
    QSignalSpy dlStarted(u.get(), &RemoteUpdater::downloadStarted);
    u->checkForUpdates();
    QTRY_COMPARE(retrying.count(), 1);
    // The back-off leaves the updater idle: a download may start.
    QCOMPARE(u->currentState(), RemoteUpdater::Idle);
    u->downloadAndInstall(offer(*server, QStringLiteral("/f/setup.exe"), "x"));
    QCOMPARE(dlStarted.count(), 1);
    // Waits for the retry timer. The first 404 raised no checkFailed, so this one comes from the
    // refused retry.
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(),
             QStringLiteral("Updater is busy. Please wait for the current operation to finish."));
    QCOMPARE(u->currentState(), RemoteUpdater::Downloading);
    // The refused retry sent nothing, so the first attempt remains the only manifest request.
    QCOMPARE(server->requestCount(kManifestPath), 1);
}

// Follows a download all the way: hash check, file on disk, start of the installer with its
// arguments, and the request to quit.
void TestRemoteUpdater::downloadStartsInstallerWithoutRunner()
{
    // The test program's folder holds no Brimvester: the installer itself starts.
    QVERIFY(!QFile::exists(RemoteUpdater::runnerPath()));
    const QByteArray script = writeInstallerScript(markerPath()).toUtf8();
    // The blank is percent-encoded in the address but has to be plain in the file name, and an
    // extension in capitals has to be accepted.
    server->setResponse(QStringLiteral("/f/KAVRO%20Setup.EXE"), Response::ok(script));
    auto u = makeUpdater();
    QStringList order;
    QSignalSpy finishedSpy(u.get(), &RemoteUpdater::downloadFinished);
    QSignalSpy startedSpy(u.get(), &RemoteUpdater::installerStarted);
    QSignalSpy hashProgress(u.get(), &RemoteUpdater::hashVerificationProgress);
    // The spies count their own signals but cannot tell which came first, so these three
    // connections write into one shared list.
    connect(u.get(), &RemoteUpdater::downloadFinished, this, [&] { order << QStringLiteral("finished"); });
    connect(u.get(), &RemoteUpdater::installerStarted, this, [&] { order << QStringLiteral("started"); });
    connect(u.get(), &RemoteUpdater::requestApplicationQuit, this, [&] { order << QStringLiteral("quit"); });
    u->downloadAndInstall(offer(*server, QStringLiteral("/f/KAVRO%20Setup.EXE"), script));
    QTRY_COMPARE(order.size(), 3);
    QCOMPARE(order, (QStringList{QStringLiteral("finished"), QStringLiteral("started"), QStringLiteral("quit")}));

    const QString path = finishedSpy.at(0).at(0).toString();
    QCOMPARE(path, env.downloadDir() + QStringLiteral("/KAVRO Setup.EXE"));
    // Nothing in the response marks the file as executable, so the updater has to set that right
    // itself before it can start it.
    QVERIFY(QFileInfo(path).permissions() & QFile::ExeOwner);
    // The last progress report has to reach the full size of the file, whatever steps came before
    // it.
    QCOMPARE(hashProgress.last().at(0).toLongLong(), qlonglong(script.size()));
    QCOMPARE(startedSpy.at(0).at(0).toString(), path);
    const QStringList args = startedSpy.at(0).at(1).toStringList();
    const QStringList expected{QStringLiteral("/VERYSILENT"), QStringLiteral("/NORESTART"),
                               QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/RELAUNCHAPP"),
                               QStringLiteral("/DIR=") + QDir::toNativeSeparators(QCoreApplication::applicationDirPath())};
    QCOMPARE(args, expected);
    // Asking the program to quit does not end the launching state. It lasts until the program
    // exits or, as below, another check is started.
    QCOMPARE(u->currentState(), RemoteUpdater::LaunchingInstaller);

    // The script runs in a process of its own, so installerStarted does not mean that it has
    // finished. The longer limit allows for a slow process start.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(markerPath()), 10000);
    QFile m(markerPath());
    QVERIFY(m.open(QIODevice::ReadOnly));
    // Each argument ends in a newline, so splitting leaves an empty last piece, which
    // SkipEmptyParts drops.
    QCOMPARE(QString::fromUtf8(m.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);

    // The program did not quit: the next check recovers from the stale state.
    server->setResponse(kManifestPath, Response::withStatus(500));
    // Has to be set before the call that logs the message. It also acts as a check, since Qt Test
    // fails the test if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "[Update] stale busy state recovered from LaunchingInstaller to Idle");
    QSignalSpy checkStarted(u.get(), &RemoteUpdater::checkStarted);
    u->checkForUpdates();
    QCOMPARE(checkStarted.count(), 1);
}

// The first two rows are the same digest in different spellings; the other two must count as a
// mismatch.
void TestRemoteUpdater::hashCheck_data()
{
    QTest::addColumn<QString>("sha");
    QTest::addColumn<bool>("matches");
    const QString good = sha256Hex("installer payload");
    QTest::newRow("exact") << good << true;
    // Combines a leading blank, a 0X prefix, capitals and a blank after the eighth digit. The hash
    // has to be normalised before it is compared.
    QTest::newRow("capitals, blanks, 0x") << QStringLiteral(" 0X") + good.toUpper().insert(8, QLatin1Char(' ')) << true;
    // A SHA-256 digest has 64 hex digits; a shortened one must not pass as a matching prefix.
    QTest::newRow("63 digits") << good.left(63) << false;
    QTest::newRow("other file") << sha256Hex("something else") << false;
}

// A match lets the file go on to be launched, while a mismatch deletes it and returns the updater
// to Idle.
void TestRemoteUpdater::hashCheck()
{
    QFETCH(QString, sha);
    QFETCH(bool, matches);
    // The payload is no program: if the check let it through, starting it fails.
    server->setResponse(QStringLiteral("/f/setup.exe"), Response::ok("installer payload"));
    auto u = makeUpdater();
    QSignalSpy mismatch(u.get(), &RemoteUpdater::hashVerificationFailed);
    QSignalSpy finished(u.get(), &RemoteUpdater::downloadFinished);
    QSignalSpy started(u.get(), &RemoteUpdater::installerStarted);
    QSignalSpy launchFailed(u.get(), &RemoteUpdater::installerLaunchFailed);
    UpdateInfo info = offer(*server, QStringLiteral("/f/setup.exe"), "");
    // Replaces the hash that offer() worked out, so the row's value is what the payload is checked
    // against.
    info.sha256 = sha;
    u->downloadAndInstall(info);
    QTRY_COMPARE(mismatch.count() + finished.count(), 1);
    const QString file = env.downloadDir() + QStringLiteral("/setup.exe");
    if (matches) {
        // Either signal shows that the file got past the hash check and that a launch was tried.
        QTRY_COMPARE(launchFailed.count() + started.count(), 1);
        QVERIFY(QFile::exists(file));
    } else {
        QCOMPARE(mismatch.at(0).at(0).toString(), QStringLiteral("SHA-256 mismatch. The file was deleted for safety."));
        QVERIFY(!QFile::exists(file));
        QCOMPARE(started.count() + launchFailed.count(), 0);
        QCOMPARE(u->currentState(), RemoteUpdater::Idle);
    }
    // Hidden files are counted too, so a temporary file left behind under a dotted name would be
    // noticed.
    QCOMPARE(QDir(env.downloadDir()).entryList(QDir::Files | QDir::Hidden).size(), matches ? 1 : 0);
}

// The name is taken after percent-decoding, with both kinds of slash as separators:
// ..%2F..%2F..%2Fevil.exe becomes ../../../evil.exe, of which only evil.exe is kept. An empty last
// part gets a default name, while "..", names starting with a dot and other extensions are
// refused.
void TestRemoteUpdater::installerNamesStayInsideFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("result"); // file name inside the folder, or the failure text
    QTest::newRow("encoded parent steps") << "/f/..%2F..%2F..%2Fevil.exe" << "evil.exe";
    QTest::newRow("backslash steps") << "/f/..%5C..%5Cevil.exe" << "evil.exe";
    QTest::newRow("trailing slash") << "/f/" << "installer.exe";
    QTest::newRow("dot dot") << "/f/%2E%2E" << "downloadUrl does not name a valid installer file";
    QTest::newRow("hidden") << "/f/.profile.exe" << "downloadUrl does not name a valid installer file";
    QTest::newRow("not an installer") << "/f/setup.zip" << "Only .exe or .msi installers are allowed";
}

void TestRemoteUpdater::installerNamesStayInsideFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, result);
    // Whatever path the request carries, the fixture answers with the file.
    server->setFallback(Response::ok("payload"));
    auto u = makeUpdater();
    QSignalSpy finished(u.get(), &RemoteUpdater::downloadFinished);
    QSignalSpy failed(u.get(), &RemoteUpdater::downloadFailed);
    u->downloadAndInstall(offer(*server, path, "payload"));
    // The result column also chooses the branch: the expected file names end in .exe and none of
    // the failure texts do.
    if (!result.endsWith(QLatin1String(".exe"))) {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), result);
        // The name is judged before any network work, so a refused address never reaches the
        // server.
        QCOMPARE(server->requests().size(), 0);
        return;
    }
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), env.downloadDir() + QLatin1Char('/') + result);
    QCOMPARE(QDir(env.downloadDir()).entryList(QDir::Files | QDir::Hidden), QStringList{result});
    // Looks outside the download folder as well: a parent step that took effect could have left
    // its file here.
    QCOMPARE(QDir(env.tempDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A download folder that others may write to is refused before anything is fetched, under the same
// message as a folder that cannot be made.
void TestRemoteUpdater::openDownloadFolderIsRefused()
{
    QVERIFY(QDir().mkpath(env.downloadDir()));
    // In Qt's permission bits this grants reading, writing and entering to owner, user, group and
    // others alike.
    QVERIFY(QFile::setPermissions(env.downloadDir(), QFileDevice::Permissions(0x7777)));
    auto u = makeUpdater();
    QSignalSpy failed(u.get(), &RemoteUpdater::downloadFailed);
    QSignalSpy started(u.get(), &RemoteUpdater::downloadStarted);
    u->downloadAndInstall(offer(*server, QStringLiteral("/f/setup.exe"), "x"));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Failed to create download directory"));
    QCOMPARE(started.count(), 0);
    QCOMPARE(server->requests().size(), 0);
    QVERIFY(QDir(env.downloadDir()).isEmpty());
}

// The hash in the offer fits the full 200000 bytes, so only the announced length of 1000 can stop
// this download.
void TestRemoteUpdater::downloadLargerThanAnnouncedFails()
{
    Response bloated = Response::ok(QByteArray(200000, 'A'));
    bloated.announcedLength = 1000;
    server->setResponse(QStringLiteral("/f/setup.exe"), bloated);
    auto u = makeUpdater();
    QSignalSpy failed(u.get(), &RemoteUpdater::downloadFailed);
    QSignalSpy retrying(u.get(), &RemoteUpdater::downloadRetrying);
    QSignalSpy finished(u.get(), &RemoteUpdater::downloadFinished);
    u->downloadAndInstall(offer(*server, QStringLiteral("/f/setup.exe"), QByteArray(200000, 'A')));
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Download is larger than the announced Content-Length"));
    // Longer than the 20 ms retry delay, so a retry scheduled by mistake would be seen. Sending
    // too much is final and is not tried again.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(retrying.count(), 0);
    QCOMPARE(u->currentState(), RemoteUpdater::Idle);
    QCOMPARE(QDir(env.downloadDir()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

// The sizes lie on both sides of the 100000-byte limit that the test sets.
void TestRemoteUpdater::downloadWithoutLengthHasCeiling_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("refused");
    QTest::newRow("under the ceiling") << 90000 << false;
    QTest::newRow("over the ceiling") << 200000 << true;
}

// Without a Content-Length there is nothing to compare the received size with, so maxDownloadBytes
// takes over as the limit.
void TestRemoteUpdater::downloadWithoutLengthHasCeiling()
{
    QFETCH(int, size);
    QFETCH(bool, refused);
    Response chunked = Response::ok(QByteArray(size, 'A'));
    chunked.chunkedWithoutLength = true;
    server->setResponse(QStringLiteral("/f/setup.exe"), chunked);
    UpdaterTimings t = fastTimings();
    t.maxDownloadBytes = 100000;
    auto u = makeUpdater(t);
    QSignalSpy failed(u.get(), &RemoteUpdater::downloadFailed);
    QSignalSpy retrying(u.get(), &RemoteUpdater::downloadRetrying);
    QSignalSpy mismatch(u.get(), &RemoteUpdater::hashVerificationFailed);
    UpdateInfo info = offer(*server, QStringLiteral("/f/setup.exe"), QByteArray(size, 'A'));
    info.sha256 = sha256Hex("another payload"); // stop at the hash check, start nothing
    u->downloadAndInstall(info);
    if (refused) {
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(),
                 QStringLiteral("Download without Content-Length is larger than 100000 bytes"));
        QTest::qWait(50);
        QCOMPARE(retrying.count(), 0);
        QCOMPARE(mismatch.count(), 0);
        QCOMPARE(u->currentState(), RemoteUpdater::Idle);
        QCOMPARE(QDir(env.downloadDir()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    } else {
        // Reaching the hash check shows that the whole 90000 bytes were accepted.
        QTRY_COMPARE(mismatch.count(), 1);
        QCOMPARE(failed.count(), 0);
    }
    QCOMPARE(server->requestCount(QStringLiteral("/f/setup.exe")), 1);
}

// The server answers the first request with 500 and the second with the file, so one retry is
// enough to reach the hash check.
void TestRemoteUpdater::downloadRetriesAfterNetworkError()
{
    server->setResponses(QStringLiteral("/f/setup.exe"), {Response::withStatus(500), Response::ok("payload")});
    auto u = makeUpdater();
    QSignalSpy retrying(u.get(), &RemoteUpdater::downloadRetrying);
    QSignalSpy mismatch(u.get(), &RemoteUpdater::hashVerificationFailed);
    QSignalSpy failed(u.get(), &RemoteUpdater::downloadFailed);
    QSignalSpy started(u.get(), &RemoteUpdater::downloadStarted);
    UpdateInfo info = offer(*server, QStringLiteral("/f/setup.exe"), "payload");
    info.sha256 = sha256Hex("another payload"); // stop at the hash check, start nothing
    u->downloadAndInstall(info);
    QTRY_COMPARE(mismatch.count(), 1);
    QCOMPARE(failed.count(), 0);
    // downloadStarted comes once for each attempt, not once for the whole download.
    QCOMPARE(started.count(), 2);
    QCOMPARE(retrying.count(), 1);
    // Only the end of the text is compared; the error text in front of it is not this test's
    // concern.
    QVERIFY(retrying.at(0).at(0).toString().endsWith(QStringLiteral(" \u2014 retrying download in 20 ms (1/2).")));
    QCOMPARE(server->requestCount(QStringLiteral("/f/setup.exe")), 2);
}

// With a limit of 150 ms and one retry, the download fails after about 320 ms: 150, then 20 of
// delay, then 150 again.
void TestRemoteUpdater::downloadIdleTimeout()
{
    Response hang;
    hang.stall = true;
    server->setResponse(QStringLiteral("/f/setup.exe"), hang);
    UpdaterTimings t = fastTimings();
    t.downloadIdleTimeoutMs = 150;
    t.maxRetries = 1;
    auto u = makeUpdater(t);
    QSignalSpy failed(u.get(), &RemoteUpdater::downloadFailed);
    QSignalSpy retrying(u.get(), &RemoteUpdater::downloadRetrying);
    u->downloadAndInstall(offer(*server, QStringLiteral("/f/setup.exe"), "x"));
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Installer download timed out"));
    QCOMPARE(retrying.count(), 1);
    QCOMPARE(server->requestCount(QStringLiteral("/f/setup.exe")), 2);
    // The temporary file goes on the file's worker, just after the failure.
    QTRY_COMPARE(QDir(env.downloadDir()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

// A failed download must not touch an installer already stored under the same name.
void TestRemoteUpdater::failedDownloadKeepsEarlierFile()
{
    QVERIFY(QDir().mkpath(env.downloadDir()));
    // mkpath follows the process umask, which may leave the folder writable for others, and
    // openDownloadFolderIsRefused shows that such a folder would stop the download early.
    QFile::setPermissions(env.downloadDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString earlier = env.downloadDir() + QStringLiteral("/setup.exe");
    {
        // The inner scope closes the file, so its content is on disk before the download starts.
        QFile f(earlier);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    server->setResponse(QStringLiteral("/f/setup.exe"), Response::withStatus(403));
    UpdaterTimings t = fastTimings();
    t.maxRetries = 0;
    auto u = makeUpdater(t);
    QSignalSpy failed(u.get(), &RemoteUpdater::downloadFailed);
    u->downloadAndInstall(offer(*server, QStringLiteral("/f/setup.exe"), "x"));
    QTRY_COMPARE(failed.count(), 1);
    QFile f(earlier);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("earlier"));
    // Waits for the temporary file to go; the one file that remains is the earlier installer.
    QTRY_COMPARE(QDir(env.downloadDir()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A write the disk refuses is a write failure, not a tampered file, and the
// earlier installer stays.
void TestRemoteUpdater::downloadCutShortByTheDiskFails()
{
    const QString earlier = env.downloadDir() + QStringLiteral("/setup.exe");
    QVERIFY(QDir().mkpath(env.downloadDir()));
    QFile::setPermissions(env.downloadDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        QFile f(earlier);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    // Far more than the 64 bytes allowed below, so the file cannot be written in full. The hash in
    // the offer fits it, which leaves no true mismatch to report.
    const QByteArray payload(2000, 'B');
    server->setResponse(QStringLiteral("/f/setup.exe"), Response::ok(payload));
    UpdaterTimings t = fastTimings();
    t.maxRetries = 0;
    auto u = makeUpdater(t);
    QSignalSpy failed(u.get(), &RemoteUpdater::downloadFailed);
    QSignalSpy mismatch(u.get(), &RemoteUpdater::hashVerificationFailed);
    QSignalSpy finished(u.get(), &RemoteUpdater::downloadFinished);
    {
        // The limit has to cover the wait as well as the call, because the data arrives and is
        // written while the event loop runs. The scope ends before the earlier file is read back.
        FileSizeLimit limit(64);
        QVERIFY(limit.ok());
        u->downloadAndInstall(offer(*server, QStringLiteral("/f/setup.exe"), payload));
        // Waiting for any of the three endings lets a wrong one fail at the next line instead of
        // running into the timeout.
        QTRY_COMPARE(failed.count() + mismatch.count() + finished.count(), 1);
    }
    QCOMPARE(failed.count(), 1);
    // Only the start is compared, since the text may go on with details of the write error.
    QVERIFY2(failed.at(0).at(0).toString().startsWith(QStringLiteral("Failed to write download to disk")),
             qPrintable(failed.at(0).at(0).toString()));
    QFile f(earlier);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("earlier"));
}

// Destroying the updater in the middle of a transfer has to clean up its temporary file without
// any further call from the owner.
void TestRemoteUpdater::destroyingDuringDownloadLeavesNothing()
{
    Response slow;
    slow.stall = true;
    slow.body = "partial";
    server->setResponse(QStringLiteral("/f/setup.exe"), slow);
    auto u = makeUpdater();
    QSignalSpy started(u.get(), &RemoteUpdater::downloadStarted);
    u->downloadAndInstall(offer(*server, QStringLiteral("/f/setup.exe"), "x"));
    // Once the server has the request, the download is truly under way; destroying the updater
    // earlier would not test an active transfer.
    QTRY_COMPARE(server->requests().size(), 1);
    u.reset();
    // Lets the event loop run after the destructor, so that late events or clean-up still pending
    // can take place before the folder is counted.
    QTest::qWait(50);
    QTRY_COMPARE(QDir(env.downloadDir()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

// Sets up a QCoreApplication, which gives the network code and timers their event loop without
// needing a display. The .moc file is included because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestRemoteUpdater)
#include "tst_RemoteUpdater.moc"
