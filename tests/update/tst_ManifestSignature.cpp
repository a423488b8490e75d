/*
 * Checks which signed manifests the updater accepts when signatures are required. Each row signs a
 * new manifest, optionally alters it, serves it and runs one update check, which must end in
 * either an offer or one exact error message. The keys are generated and the server is started
 * once in initTestCase(), and all rows share them.
 */
#include "UpdateManifestFixture.h"
#include "UpdateTestEnvironment.h"
#include "update/RemoteUpdater.h"

#include <QSignalSpy>
#include <QTest>

using namespace RemoteUpdate;
using namespace UpdateManifestFixture;

class TestManifestSignature : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signatures_data();
    void signatures();

private:
    // Must stay above keys: members are initialized in declaration order, and the initializer of
    // keys calls env.path().
    UpdateTestEnvironment env;
    UpdateTestKeys keys{env.path(QString())};
    UpdateTestServer server;
};

void TestManifestSignature::initTestCase()
{
    // generate() returns an empty result on failure, and lastError() then supplies the reason for
    // the test log.
    QVERIFY2(!keys.generate(QStringLiteral("good")).isEmpty(), qPrintable(keys.lastError()));
    QVERIFY2(!keys.generate(QStringLiteral("other")).isEmpty(), qPrintable(keys.lastError()));
    QVERIFY2(!keys.generate(QStringLiteral("ec"), QStringLiteral("ec")).isEmpty(), qPrintable(keys.lastError()));
    QVERIFY(server.listen());
}

void TestManifestSignature::signatures_data()
{
    QTest::addColumn<QString>("change");    // what is done to the signed manifest
    QTest::addColumn<QString>("trusted");   // key the updater trusts
    QTest::addColumn<QString>("signer");    // key that signs
    QTest::addColumn<QString>("error");     // empty: accepted

    const QString bad = QStringLiteral("Signature verification failed");
    QTest::newRow("valid") << "" << "good" << "good" << "";
    // One row for each manifest field proves that the signature covers them all, so a field added
    // to the manifest needs a row here and a change in signatures().
    for (const char *field : {"latestVersion", "downloadUrl", "sha256", "force", "minSupportedVersion", "releaseNotes"})
        QTest::newRow(qPrintable(QStringLiteral("changed %1").arg(QLatin1String(field)))) << field << "good" << "good" << bad;
    QTest::newRow("wrong key") << "" << "good" << "other" << bad;
    QTest::newRow("missing signature") << "drop" << "good" << "good" << "Manifest signature is missing";
    // The last byte is removed after decoding and the rest is encoded again. The text stays valid
    // base64, so the failure comes from verification and not from decoding.
    QTest::newRow("truncated signature") << "truncate" << "good" << "good" << bad;
    // A single trailing newline is enough to be refused, which shows that decoding is strict and
    // has its own error.
    QTest::newRow("signature not base64") << "newline" << "good" << "good" << "Manifest signature is not valid base64";
    // The same key signs and is trusted, so the key type is left as the reason for the refusal.
    QTest::newRow("non-RSA key") << "" << "ec" << "ec" << "Failed to import public key";
    QTest::newRow("no key configured") << "" << "" << "good"
                                       << "Trusted manifest public key is not configured. Ship public.pem with the app, "
                                          "set env REMOTEUPDATE_PUBLIC_PEM_PATH to its full path, or call "
                                          "setTrustedManifestPublicKeyPem() before checkForUpdates().";
}

void TestManifestSignature::signatures()
{
    QFETCH(QString, change);
    QFETCH(QString, trusted);
    QFETCH(QString, signer);
    QFETCH(QString, error);

    // Gives each row its own installer path, such as /files/changed_sha256/setup.exe, so that the
    // request count at the end covers this row alone although the server is shared.
    const QString installerPath = QStringLiteral("/files/%1/setup.exe").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    UpdateInfo info = offer(server, installerPath, "installer bytes");
    // Signing has to come before the changes below, or the signature would match the altered
    // manifest.
    keys.signManifest(signer, info);
    QVERIFY(!info.signature.isEmpty());

    // One changed byte in a signed field, after signing.
    if (change == QLatin1String("latestVersion"))
        info.latestVersion = QStringLiteral("9.0.1");
    else if (change == QLatin1String("downloadUrl"))
        info.downloadUrl.replace(QStringLiteral("setup.exe"), QStringLiteral("setuq.exe"));
    else if (change == QLatin1String("sha256"))
        info.sha256[0] = info.sha256[0] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    else if (change == QLatin1String("force"))
        info.force = true;
    else if (change == QLatin1String("minSupportedVersion"))
        info.minSupportedVersion = QStringLiteral("1.0.1");
    else if (change == QLatin1String("releaseNotes"))
        info.releaseNotes += QLatin1Char('.');
    else if (change == QLatin1String("drop"))
        info.signature.clear();
    else if (change == QLatin1String("truncate"))
        info.signature = QString::fromLatin1(QByteArray::fromBase64(info.signature.toLatin1()).chopped(1).toBase64());
    else if (change == QLatin1String("newline"))
        info.signature += QLatin1Char('\n');
    // Rows share this path, so the reply is set again before each check.
    server.setResponse(kManifestPath, UpdateTestServer::Response::ok(envelope(manifestJson(info))));

    RemoteUpdater updater;
    updater.setManifestUrl(server.url(kManifestPath));
    updater.setAllowInsecureHttp(true);
    updater.setRequireManifestSignature(true);
    // The row without a key skips this call, leaving the updater with no key set by the test.
    if (!trusted.isEmpty())
        updater.setTrustedManifestPublicKeyPem(keys.publicKeyPem(trusted));
    QSignalSpy available(&updater, &RemoteUpdater::updateAvailable);
    QSignalSpy failed(&updater, &RemoteUpdater::checkFailed);
    QSignalSpy finished(&updater, &RemoteUpdater::checkFinished);
    QSignalSpy started(&updater, &RemoteUpdater::downloadStarted);
    updater.checkForUpdates();
    // checkFinished() follows both outcomes, so waiting for it works for accepted and refused
    // manifests alike.
    QTRY_COMPARE(finished.count(), 1);

    if (error.isEmpty()) {
        QCOMPARE(failed.count(), 0);
        QCOMPARE(available.count(), 1);
        const auto got = available.at(0).at(0).value<UpdateInfo>();
        QCOMPARE(got.latestVersion, info.latestVersion);
        // The notes hold a line break and non-ASCII text, so this also shows that both survive the
        // trip through JSON.
        QCOMPARE(got.releaseNotes, info.releaseNotes);
    } else {
        QCOMPARE(available.count(), 0);
        QCOMPARE(failed.count(), 1);
        // The whole message is compared, so rewording an error in the updater means changing the
        // table too.
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Manifest signature validation failed: %1").arg(error));
    }
    // Even an accepted manifest is only announced: the updater is idle again, no download has
    // started and the installer was not requested.
    QCOMPARE(updater.currentState(), RemoteUpdater::Idle);
    QCOMPARE(started.count(), 0);
    QCOMPARE(server.requestCount(installerPath), 0);
}

QTEST_GUILESS_MAIN(TestManifestSignature)
#include "tst_ManifestSignature.moc"
