/*
 * Tests a helper that waits for a process to end, starts an installer and leaves a JSON receipt.
 * failures() and startsInstallerAfterProcessEnds() run the real program through runBrimvester(),
 * with a shell script from writeInstaller() as the installer; options() and waitTimesOut() call
 * InstallerRunner directly. Two traces tell what happened: the receipt names the outcome, and the
 * marker file shows that the script ran. The marker can appear after the helper has exited, so a
 * test that expects it polls for it.
 */
#include "runner/InstallerRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Separates the installer arguments inside the single --args value, so that an argument can itself
// contain spaces.
const QChar kSep(0x1F);

// An installer stand-in that records its folder and arguments, then marks
// that it is done.
QString writeInstaller(const QString &dir, const QString &name = QStringLiteral("setup.exe"))
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // The output goes to a temporary name and is renamed once complete, so a test that sees the
    // marker never reads half of it.
    f.write("#!/bin/sh\n"
            "{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"$PWD/marker.tmp\"\n"
            "mv \"$PWD/marker.tmp\" \"$PWD/marker\"\n");
    f.close();
    // The script can only start with the execute permission; the "noexec" row takes it away again.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

struct Run
{
    // Only a start value: runBrimvester() overwrites it even after a kill, so test finished before
    // the exit code.
    int exitCode = -1;
    bool finished = false;
};

Run runBrimvester(const QStringList &args, int waitMs = 20000)
{
    QProcess p;
    p.start(QStringLiteral(BRIMVESTER_PATH), args);
    Run r;
    r.finished = p.waitForFinished(waitMs);
    // A helper that hangs is killed and then waited for, so it does not outlive the call; finished
    // stays false.
    if (!r.finished)
        p.kill(), p.waitForFinished();
    r.exitCode = p.exitCode();
    return r;
}

// A file that cannot be opened or parsed gives an empty object, so the callers' field checks fail.
// raw receives the exact bytes and is left alone if the file cannot be opened.
QJsonObject readReceipt(const QString &path, QByteArray *raw = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (raw)
        *raw = bytes;
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace

class TestBrimvester : public QObject
{
    Q_OBJECT
private slots:
    void options();
    void failures_data();
    void failures();
    void startsInstallerAfterProcessEnds();
    void waitTimesOut();
};

void TestBrimvester::options()
{
    // The first --receipt wins, the installer value keeps its spaces, and a pid that is not a
    // number becomes 0.
    const auto o = InstallerRunner::parseOptions(
        {QStringLiteral("prog"), QStringLiteral("--receipt"), QStringLiteral("r1"),
         QStringLiteral("--installer"), QStringLiteral(" a "), QStringLiteral("--receipt"),
         QStringLiteral("r2"), QStringLiteral("--wait-pid"), QStringLiteral("abc"),
         QStringLiteral("--args")});
    QCOMPARE(o.receipt, QStringLiteral("r1"));
    QCOMPARE(o.installer, QStringLiteral(" a "));
    QCOMPARE(o.waitPid, 0);
    QCOMPARE(o.args, QString()); // last argument: no value
    QCOMPARE(InstallerRunner::parseOptions({QStringLiteral("--wait-pid"), QStringLiteral("-7")}).waitPid, -7);
    // Name and value must be separate arguments: the form with = is not recognised, so the pid
    // stays 0.
    QCOMPARE(InstallerRunner::parseOptions({QStringLiteral("--wait-pid=5")}).waitPid, 0);

    QCOMPARE(InstallerRunner::splitInstallerArguments(QString()), QStringList());
    // Two separators in a row keep the empty argument between them, while an empty string gives no
    // arguments at all.
    QCOMPARE(InstallerRunner::splitInstallerArguments(QStringLiteral("a") + kSep + kSep + QStringLiteral("b")),
             (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
}

void TestBrimvester::failures_data()
{
    QTest::addColumn<QString>("installerKind");
    QTest::addColumn<QString>("waitPid");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // Our own pid is alive for the whole test: a missing installer must not
    // wait for it.
    const QString self = QString::number(QCoreApplication::applicationPid());
    QTest::newRow("installer missing, no wait") << "missing" << self << 2 << "installer_missing";
    QTest::newRow("installer blank") << "blank" << self << 2 << "installer_missing";
    QTest::newRow("installer is a folder") << "folder" << self << 2 << "installer_missing";
    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. The installer is valid
    // here, so the pid alone causes the failure.
    QTest::newRow("pid too large") << "ok" << "4294967296" << 3 << "wait_pid_invalid";
    // Pid 0 skips the wait, so the run gets as far as trying to start the script.
    QTest::newRow("installer cannot start") << "noexec" << "0" << 4 << "installer_start_failed";
}

void TestBrimvester::failures()
{
    QFETCH(QString, installerKind);
    QFETCH(QString, waitPid);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A runnable script is created for every row; the kind then decides which path is passed or
    // whether the script stays executable.
    QString installer = writeInstaller(dir.path());
    if (installerKind == QLatin1String("missing"))
        installer = dir.filePath(QStringLiteral("gone.exe"));
    else if (installerKind == QLatin1String("blank"))
        installer = QStringLiteral("  ");
    else if (installerKind == QLatin1String("folder"))
        installer = dir.path();
    else if (installerKind == QLatin1String("noexec"))
        QFile::setPermissions(installer, QFile::ReadOwner | QFile::WriteOwner);

    // The receipt folder does not exist yet: it is created.
    const QString receipt = dir.filePath(QStringLiteral("data/remoteupdate/last-install-receipt.json"));
    const Run r = runBrimvester({QStringLiteral("--installer"), installer, QStringLiteral("--wait-pid"), waitPid,
                                 QStringLiteral("--workdir"), dir.path(), QStringLiteral("--receipt"), receipt});
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, exitCode);
    const QJsonObject o = readReceipt(receipt);
    QCOMPARE(o.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
    // The default of -1 stands for a missing code, which no row expects.
    QCOMPARE(o.value(QStringLiteral("code")).toInt(-1), exitCode);
    QCOMPARE(o.value(QStringLiteral("message")).toString(), message);
    QCOMPARE(o.value(QStringLiteral("installer")).toString(), installer);
    // The working folder is dir, so a script that ran would have left its marker here.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("marker"))));
}

void TestBrimvester::startsInstallerAfterProcessEnds()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString work = dir.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(work));
    // The installer runs in its working folder; a copy there writes the marker.
    const QString inWork = writeInstaller(work, QStringLiteral("setup.exe"));

    QProcess waited;
    waited.start(QStringLiteral("sleep"), {QStringLiteral("0.5")});
    QVERIFY(waited.waitForStarted());

    const QString receipt = dir.filePath(QStringLiteral("receipt/r.json"));
    // Three arguments, the middle one empty.
    const QString args = QStringLiteral("/VERYSILENT") + kSep + kSep + QStringLiteral("/DIR=/opt/kavro app");
    // Options out of order, the first occurrence counting.
    const Run r = runBrimvester({QStringLiteral("--receipt"), receipt, QStringLiteral("--args"), args,
                                 QStringLiteral("--workdir"), QStringLiteral(" ") + work + QStringLiteral(" "),
                                 QStringLiteral("--wait-pid"), QString::number(waited.processId()),
                                 QStringLiteral("--installer"), inWork, QStringLiteral("--receipt"),
                                 dir.filePath(QStringLiteral("other.json"))});
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 0);
    // It waited: the process it watched has ended by now.
    QVERIFY(waited.waitForFinished(100));

    const QString marker = work + QStringLiteral("/marker");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    QFile m(marker);
    QVERIFY(m.open(QIODevice::ReadOnly));
    // The brackets turn the empty argument into "[]", so skipping empty parts drops only what
    // follows the last newline. The first line comes from pwd and also shows that the spaces
    // around the --workdir value were trimmed.
    const QStringList lines = QString::fromUtf8(m.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{work, QStringLiteral("[/VERYSILENT]"), QStringLiteral("[]"),
                                 QStringLiteral("[/DIR=/opt/kavro app]")}));

    QByteArray raw;
    const QJsonObject o = readReceipt(receipt, &raw);
    // Compact JSON with its keys in sorted order, as QJsonObject keeps them. ts_ms is a string of
    // 13 digits, not a number.
    static const QRegularExpression form(
        QStringLiteral(R"(^\{"code":0,"installer":"[^"]+","message":"","status":"installer_started","ts_ms":"\d{13}"\}$)"));
    QVERIFY2(form.match(QString::fromUtf8(raw)).hasMatch(), raw.constData());
    QCOMPARE(o.value(QStringLiteral("installer")).toString(), inWork);
    // The later --receipt value must have been ignored.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("other.json"))));

    // Without a receipt value nothing is written, and a blank pid waits for nothing.
    QFile::remove(marker);
    // The marker had to be removed first, or the check below would pass on the one from the first
    // run. --receipt comes last here and so has no value.
    const Run quiet = runBrimvester({QStringLiteral("--installer"), inWork, QStringLiteral("--workdir"), work,
                                     QStringLiteral("--receipt")});
    QCOMPARE(quiet.exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
}

void TestBrimvester::waitTimesOut()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess alive;
    alive.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(alive.waitForStarted());
    // Calling the runner directly allows a timeout of 100 ms, far below the 30 seconds that the
    // watched process sleeps.
    InstallerRunner::Timings t;
    t.waitTimeoutMs = 100;
    InstallerRunner::Options o;
    o.waitPid = alive.processId();
    o.installer = writeInstaller(dir.path());
    o.receipt = dir.filePath(QStringLiteral("r.json"));
    QCOMPARE(InstallerRunner(t).run(o), int(InstallerRunner::ExitWaitFailed));
    alive.kill();
    alive.waitForFinished();
    const QJsonObject r = readReceipt(o.receipt);
    QCOMPARE(r.value(QStringLiteral("message")).toString(), QStringLiteral("wait_pid_timeout"));
    QCOMPARE(r.value(QStringLiteral("code")).toInt(), 3);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("marker"))));
}

QTEST_GUILESS_MAIN(TestBrimvester)
#include "tst_Brimvester.moc"
