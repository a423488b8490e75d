/*
 * Runs one complete update between real processes and checks each hand-over by what it leaves
 * behind. The test's own thread hosts the HTTP service, a child process plays the program and
 * prints what happened as tab-separated lines, and a shell script plays the installer. Once the
 * child has ended, the test reads those lines, then the request the service recorded, the script's
 * marker and last the receipt. The child learns its folders from environment variables under one
 * temporary root, so the paths built here must match what the child derives from them.
 */
#include "UpdateManifestFixture.h"
#include "UpdateTestKeys.h"
#include "standin/StandinService.h"
#include "update/InstallReceiptReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace UpdateManifestFixture;

// The whole road over real HTTP: the program (a harness beside Brimvester)
// checks the stand-in service, verifies the signed manifest, downloads and
// checks the installer, hands over to Brimvester and quits; Brimvester waits
// for it to end, starts the installer and writes the receipt, which the next
// start reads.
class TestSelfUpdateEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void updateRunsThroughTheRunner();
};

void TestSelfUpdateEndToEnd::updateRunsThroughTheRunner()
{
    // Declared first and so destroyed last, after the service and the child process that use files
    // below it.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString tmp = root.filePath(QStringLiteral("tmp"));
    const QString data = root.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(tmp) && QDir().mkpath(data));
    // The harness gets this path as its second argument, and the script takes the file's existence
    // as the sign that the program had ended.
    const QString ended = root.filePath(QStringLiteral("harness-ended"));
    // The script writes to this name plus .tmp and renames at the end, so a marker that exists is
    // complete and can be read at once.
    const QString marker = root.filePath(QStringLiteral("installer-ran"));

    // The private half signs the manifest below; the public half reaches the child through
    // REMOTEUPDATE_PUBLIC_PEM_PATH.
    UpdateTestKeys keys(root.path());
    QVERIFY2(!keys.generate(QStringLiteral("release")).isEmpty(), qPrintable(keys.lastError()));

    // The installer: notes whether the program had ended, where it runs and
    // what it was given.
    const QByteArray script = QStringLiteral(
        "#!/bin/sh\n"
        "{ if [ -e '%1' ]; then echo program-ended; else echo program-running; fi\n"
        "  pwd\n"
        "  for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '%2.tmp'\n"
        "mv '%2.tmp' '%2'\n").arg(ended, marker).toUtf8();

    Standin::StandinService service;
    QVERIFY(service.start());
    const QUrl installerUrl = service.serveBytes(QStringLiteral("/files/KAVRO_Setup_9.0.0.exe"), script);
    RemoteUpdate::UpdateInfo info;
    info.latestVersion = QStringLiteral("9.0.0");
    info.downloadUrl = installerUrl.toString();
    // Taken from the same bytes the service hands out, since the download is checked against it.
    info.sha256 = sha256Hex(script);
    info.releaseNotes = QStringLiteral("新版本");
    info.minSupportedVersion = QStringLiteral("1.0.0");
    // Signing comes after the other fields are set and before the JSON is built: a field changed
    // later would no longer fit the signature.
    keys.signManifest(QStringLiteral("release"), info);
    const QJsonObject manifest = manifestJson(info);
    service.setRoute("POST", kManifestPath, [manifest](const Standin::HttpRequest &) {
        return Standin::HttpResponse::ok(manifest);
    });

    QProcess harness;
    // Starts from the inherited environment so the child still finds its libraries; the inserts
    // then override single values.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HOME"), root.path());
    env.insert(QStringLiteral("REMOTEUPDATE_PUBLIC_PEM_PATH"), keys.publicKeyPath(QStringLiteral("release")));
    // The child signs its check with the service's own key, which is what makes signatureValid
    // true further down.
    env.insert(QStringLiteral("KAVRO_API_SECRET_KEY"), service.signing().key);
    harness.setProcessEnvironment(env);
    harness.start(QStringLiteral(HARNESS_PATH),
                  {service.baseUrl().toString() + QStringLiteral("home/common/pcUpdate"), ended});
    QVERIFY(harness.waitForStarted());
    // Read while the child runs, because QProcess reports 0 once it has ended; the hand-off must
    // name this very process.
    const qint64 harnessPid = harness.processId();
    // The stand-in answers from this thread's event loop: wait in it.
    QTRY_VERIFY_WITH_TIMEOUT(harness.state() == QProcess::NotRunning, 60000);
    const QString output = QString::fromUtf8(harness.readAllStandardOutput());
    QVERIFY2(harness.exitCode() == 0, qPrintable(output + QString::fromUtf8(harness.readAllStandardError())));

    // The line "updateAvailable<tab>9.0.0" becomes the key updateAvailable with the list {9.0.0}.
    // A name printed twice keeps its last values.
    QMap<QString, QStringList> lines;
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        lines.insert(fields.first(), fields.mid(1));
    }
    QCOMPARE(lines.value(QStringLiteral("updateAvailable")), QStringList{QStringLiteral("9.0.0")});
    QVERIFY(lines.contains(QStringLiteral("requestApplicationQuit")));

    // The check was signed the way the service checks it.
    const Standin::RecordedRequest check = service.lastRequest(QStringLiteral("home/common/pcUpdate"));
    QCOMPARE(check.method, QByteArray("POST"));
    QVERIFY(check.signatureValid);

    // The hand-off: Brimvester beside the program with the ten arguments.
    const QString folder = tmp + QStringLiteral("/RemoteUpdate/KAVRO");
    const QString installer = folder + QStringLiteral("/KAVRO_Setup_9.0.0.exe");
    QCOMPARE(lines.value(QStringLiteral("downloadFinished")), QStringList{installer});
    const QStringList started = lines.value(QStringLiteral("installerStarted"));
    const QString binDir = QFileInfo(QStringLiteral(HARNESS_PATH)).absolutePath();
    // The first field is the started program and the rest are its arguments, hence value(0) here
    // and mid(1) below.
    QCOMPARE(started.value(0), binDir + QStringLiteral("/Brimvester"));
    const QStringList installerArgs{QStringLiteral("/VERYSILENT"), QStringLiteral("/NORESTART"),
                                    QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/RELAUNCHAPP"),
                                    QStringLiteral("/DIR=") + binDir};
    const QString receipt = data + QStringLiteral("/KavroTest/KAVRO/remoteupdate/last-install-receipt.json");
    // Five option and value pairs make the ten arguments. The installer's own five travel as one
    // value joined by U+001F, so a space inside a path does not split them.
    QCOMPARE(started.mid(1), (QStringList{QStringLiteral("--wait-pid"), QString::number(harnessPid),
                                          QStringLiteral("--installer"), installer,
                                          QStringLiteral("--workdir"), folder,
                                          QStringLiteral("--args"), installerArgs.join(QChar(0x1F)),
                                          QStringLiteral("--receipt"), receipt}));

    // Brimvester waited for the program, then ran the installer in its folder.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000);
    // Seven lines are expected: the state of the program, the working folder and the five
    // installer arguments, each unchanged and in order.
    QFile m(marker);
    QVERIFY(m.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(m.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({QStringLiteral("program-ended"), folder}) + installerArgs);

    // Awaited apart from the marker, because the script writes one file and Brimvester the other.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(receipt), 10000);
    QFile r(receipt);
    QVERIFY(r.open(QIODevice::ReadOnly));
    const QByteArray raw = r.readAll();
    r.close();
    // Pins the exact bytes: compact JSON, keys in alphabetical order, code as a number but ts_ms
    // as a text of 13 digits.
    static const QRegularExpression form(QStringLiteral(
        "^\\{\"code\":0,\"installer\":\"([^\"]+)\",\"message\":\"\",\"status\":\"installer_started\","
        "\"ts_ms\":\"\\d{13}\"\\}$"));
    const auto match = form.match(QString::fromUtf8(raw));
    QVERIFY2(match.hasMatch(), raw.constData());
    QCOMPARE(match.captured(1), installer);

    // The next start shows the outcome once.
    const auto shown = RemoteUpdate::InstallReceiptReader::readAndRemove(receipt);
    QVERIFY(shown.found);
    QVERIFY(!shown.failed);
    QCOMPARE(shown.message, QStringLiteral("上次更新安装程序已成功启动。"));
    QVERIFY(!QFile::exists(receipt));
}

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestSelfUpdateEndToEnd)
#include "tst_SelfUpdateEndToEnd.moc"
