/*
 * Runs the updater against a local server, once with a download that stays silent and once with a
 * complete one, and checks the diagnostics it logs. A message handler turns tagged log lines into
 * JSON objects in the shared list g_lines, which the tests then search by order and by field.
 * init() empties the list and installs the handler before each test, and cleanup() puts the old
 * handler back.
 */
#include "UpdateManifestFixture.h"
#include "UpdateTestEnvironment.h"
#include "update/RemoteUpdater.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace RemoteUpdate;
using namespace UpdateManifestFixture;
using Response = UpdateTestServer::Response;

namespace {

// Collects the JSON lines that the updater and its diagnostics log.
QList<QJsonObject> g_lines;

// Keeps info messages that start with one of the two tags and swallows the rest without passing
// them on. The text after the tag is parsed as JSON, and the tag is stored as "_tag" so that
// diagEvents() can tell the two sources apart. The list has no lock, so the lines must be logged
// on the test's own thread.
void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtInfoMsg)
        return;
    for (const char *tag : {"[UpdateEvent] ", "[UpdateDownloadDiag] "}) {
        if (message.startsWith(QLatin1String(tag))) {
            QJsonObject o = QJsonDocument::fromJson(message.mid(qstrlen(tag)).toUtf8()).object();
            o.insert(QStringLiteral("_tag"), QLatin1String(tag));
            g_lines << o;
        }
    }
}

// Returns the diagnostic event names in the order they were logged, across all attempts. Lines
// tagged as update events are left out.
QStringList diagEvents()
{
    QStringList events;
    for (const QJsonObject &o : std::as_const(g_lines))
        if (o.value(QStringLiteral("_tag")).toString().startsWith(QLatin1String("[UpdateDownloadDiag]")))
            events << o.value(QStringLiteral("event")).toString();
    return events;
}

// Searches both kinds of lines. When nothing matches it returns an empty object, whose fields read
// as 0, false or empty text; a check for such a value needs another one on the same event that
// expects something else.
QJsonObject firstEvent(const QString &event)
{
    for (const QJsonObject &o : std::as_const(g_lines))
        if (o.value(QStringLiteral("event")).toString() == event)
            return o;
    return {};
}

} // namespace

class TestDownloadDiagnostics : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void silentDownloadStallsThenTimesOut();
    void deliveredDownload();

private:
    // As a member it outlives every test, so the temporary folders last for the whole run. It also
    // sets the version 1.1.10 that appears in the expected user agent.
    UpdateTestEnvironment env;
    QtMessageHandler previous = nullptr;
};

void TestDownloadDiagnostics::init()
{
    g_lines.clear();
    previous = qInstallMessageHandler(collect);
}

void TestDownloadDiagnostics::cleanup()
{
    // Runs after a failed test too, so later output is not swallowed by collect().
    qInstallMessageHandler(previous);
}

void TestDownloadDiagnostics::silentDownloadStallsThenTimesOut()
{
    UpdateTestServer server;
    QVERIFY(server.listen());
    Response silent;
    silent.stall = true;
    server.setResponse(QStringLiteral("/f/setup.exe"), silent);
    UpdaterTimings t;
    // The three times must keep their order of 50 < 120 < 400 ms: that leaves room for a progress
    // sample, then the stall report, then the timeout, as checked below. Setting them close
    // together would make the order depend on timer jitter.
    t.downloadIdleTimeoutMs = 400;
    t.retryBaseDelayMs = 10;
    t.maxRetries = 1;
    t.diagnosticsSampleMs = 50;
    t.diagnosticsStallMs = 120;
    RemoteUpdater updater(t);
    updater.setAllowInsecureHttp(true);
    QSignalSpy failed(&updater, &RemoteUpdater::downloadFailed);
    updater.downloadAndInstall(offer(server, QStringLiteral("/f/setup.exe"), "x"));
    // One retry means two attempts, so the failure comes after about 400 + 10 + 400 = 810 ms, well
    // within the default wait of five seconds.
    QTRY_COMPARE(failed.count(), 1);

    const QStringList events = diagEvents();
    QCOMPARE(events.first(), QStringLiteral("request"));
    QVERIFY(events.contains(QStringLiteral("progress")));
    QVERIFY(events.contains(QStringLiteral("stalled")));
    QVERIFY(!events.contains(QStringLiteral("first_byte")));
    // An aborted attempt ends with these three, in this order.
    const qsizetype timeout = events.indexOf(QStringLiteral("timeout"));
    // indexOf() gives -1 when the event is absent, and 0 is already taken by "request". It finds
    // the first timeout, so the three events compared next belong to the first attempt.
    QVERIFY(timeout > 0);
    QCOMPARE(events.mid(timeout, 3),
             (QStringList{QStringLiteral("timeout"), QStringLiteral("network_error"), QStringLiteral("finished")}));
    QVERIFY(events.indexOf(QStringLiteral("progress")) < events.indexOf(QStringLiteral("stalled")));

    const QJsonObject stalled = firstEvent(QStringLiteral("stalled"));
    // Distinguishes a server that never answered from one that stopped halfway.
    QVERIFY(stalled.value(QStringLiteral("waitingForFirstByte")).toBool());
    QVERIFY(stalled.value(QStringLiteral("ts_ms")).isString());
    QVERIFY(stalled.value(QStringLiteral("elapsedMs")).isDouble());
    // A missing field would read as 0 as well; the non-zero values below show that the event was
    // really logged.
    QCOMPARE(stalled.value(QStringLiteral("speedBytesPerSecond")).toInt(), 0);
    QCOMPARE(stalled.value(QStringLiteral("idleTimeoutMs")).toInt(), 400);
    QCOMPARE(stalled.value(QStringLiteral("attempt")).toInt(), 1);

    const QJsonObject retry = firstEvent(QStringLiteral("download_diagnostic_retry"));
    QCOMPARE(retry.value(QStringLiteral("marker")).toString(), QStringLiteral("UPDATE_DOWNLOAD_DIAGNOSTICS"));
    QCOMPARE(retry.value(QStringLiteral("reason")).toString(), QStringLiteral("Installer download timed out"));
    // Attempts count from 1 and retries from 0, so a single retry leads to attempt 2.
    QCOMPARE(retry.value(QStringLiteral("nextAttempt")).toInt(), 2);
    QCOMPARE(retry.value(QStringLiteral("maxRetries")).toInt(), 1);
    QCOMPARE(retry.value(QStringLiteral("delayMs")).toInt(), 10);

    // The retry is a new request with its own diagnostics.
    int requests = 0;
    // The counter doubles as the expected attempt number, 1 and then 2. maxAttempts is the first
    // try plus maxRetries, 1 + 1 = 2.
    for (const QJsonObject &o : std::as_const(g_lines))
        if (o.value(QStringLiteral("event")).toString() == QLatin1String("request")) {
            ++requests;
            QCOMPARE(o.value(QStringLiteral("maxAttempts")).toInt(), 2);
            QCOMPARE(o.value(QStringLiteral("attempt")).toInt(), requests);
            QCOMPARE(o.value(QStringLiteral("userAgent")).toString(), QStringLiteral("KAVRO/1.1.10 (RemoteUpdate)"));
        }
    QCOMPARE(requests, 2);
    QCOMPARE(firstEvent(QStringLiteral("download_fail")).value(QStringLiteral("reason")).toString(),
             QStringLiteral("Installer download timed out"));
}

void TestDownloadDiagnostics::deliveredDownload()
{
    UpdateTestServer server;
    QVERIFY(server.listen());
    const QByteArray payload(300000, 'k');
    Response file = Response::ok(payload);
    file.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream"));
    server.setResponse(QStringLiteral("/f/setup.exe"), file);
    RemoteUpdater updater;
    updater.setAllowInsecureHttp(true);
    QSignalSpy mismatch(&updater, &RemoteUpdater::hashVerificationFailed);
    // The hash belongs to other bytes, so the download completes in full and the run then ends at
    // the hash check.
    UpdateInfo info = offer(server, QStringLiteral("/f/setup.exe"), "not the payload");
    updater.downloadAndInstall(info);
    QTRY_COMPARE(mismatch.count(), 1);

    const QStringList events = diagEvents();
    // However many pieces the 300000 bytes arrive in, the first byte is reported once.
    QCOMPARE(events.count(QStringLiteral("first_byte")), 1);
    QCOMPARE(events.last(), QStringLiteral("finished"));
    const QJsonObject response = firstEvent(QStringLiteral("response"));
    const QJsonObject headers = response.value(QStringLiteral("headers")).toObject();
    // Header names are logged in lower case although the server was given "Content-Type", and JSON
    // lookup is case-sensitive. The length is text here, "300000", but a number in bytesTotal.
    QCOMPARE(headers.value(QStringLiteral("content-length")).toString(), QString::number(payload.size()));
    QCOMPARE(headers.value(QStringLiteral("content-type")).toString(), QStringLiteral("application/octet-stream"));
    QCOMPARE(response.value(QStringLiteral("bytesTotal")).toInteger(), qint64(payload.size()));
    QCOMPARE(response.value(QStringLiteral("httpStatus")).toInt(), 200);
    const QJsonObject finished = firstEvent(QStringLiteral("finished"));
    QCOMPARE(finished.value(QStringLiteral("bytesReceived")).toInteger(), qint64(payload.size()));
    // The transfer itself counts as successful; the rejected hash is reported as a separate event.
    QCOMPARE(finished.value(QStringLiteral("networkError")).toInt(), 0);
    QCOMPARE(firstEvent(QStringLiteral("download_start")).value(QStringLiteral("url")).toString(), info.downloadUrl);
    // The file takes its name from the end of the URL and lies below the temporary folder that the
    // environment redirected.
    QCOMPARE(firstEvent(QStringLiteral("hash_verification_fail")).value(QStringLiteral("filePath")).toString(),
             env.downloadDir() + QStringLiteral("/setup.exe"));
}

QTEST_GUILESS_MAIN(TestDownloadDiagnostics)
#include "tst_DownloadDiagnostics.moc"
