// The test servers' launcher: the ready line read from the pipe the server
// is handed, and no server left running when it never says it is ready or
// when it is stopped, even one that ignores SIGTERM.
#include "readyprocess/ReadyProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>

namespace {

// A stand-in server: bash with the pipe's descriptor in $fd, whichever way
// the option named it, and its pid written to $PIDFILE first.
SimProcess::ReadyProcess::Command server(const QString &fdOption, const QString &body, const QString &pidFile)
{
    // The last "bash" in the argument list becomes $0, so options added after it start at $1.
    // Given "-displayfd 7", $2 is 7 and is used; given "--print-address=7" alone, $2 is unset and
    // the text after the first "=" in $1 is used. The pid goes out before the body runs, so it can
    // be read even for a server that exits at once.
    const QString script = QStringLiteral("fd=${2:-${1#*=}}; echo $$ > \"$PIDFILE\"; ") + body;
    return {QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral("bash")}, fdOption, {},
            {{"PIDFILE", pidFile.toLocal8Bit()}}};
}

// Gives -1 for a file that cannot be opened and 0 for text that is no number. Callers check for a
// positive pid first, because kill() takes 0 and -1 to mean groups of processes.
pid_t pidIn(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toInt()) : pid_t(-1);
}

// Signal 0 tests for existence without sending anything. A refusal for lack of rights still counts
// as alive, and so does a process that has ended but is not yet reaped.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

} // namespace

class TstReadyProcess : public QObject
{
    Q_OBJECT

private slots:
    void readyLine_data();
    void readyLine();
    void childEnvironment();
    void stopOutlastsSigterm();
};

void TstReadyProcess::readyLine_data()
{
    QTest::addColumn<QString>("fdOption");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("line");

    // exec keeps the shell's pid, so the pid in the file is that of the sleep and no child is left
    // behind it.
    QTest::newRow("long option") << "--print-address" << R"(printf 'unix:path=/x\n' >&"$fd"; exec sleep 30)"
                                 << "unix:path=/x";
    QTest::newRow("short option") << "-displayfd" << R"(printf '7\n' >&"$fd"; exec sleep 30)" << "7";
    // The "1" and the "2" arrive 0.2 seconds apart and must be joined; "more", after the line
    // break, is not part of the result.
    QTest::newRow("line in pieces") << "-displayfd"
                                    << R"(printf '1' >&"$fd"; sleep 0.2; printf '2\nmore' >&"$fd"; exec sleep 30)"
                                    << "12";
    // From here on the expected line is empty, which stands for a failed start. A "7" without its
    // line break does not count as ready.
    QTest::newRow("exits silent") << "-displayfd" << "exit 0" << "";
    QTest::newRow("half a line, then exits") << "-displayfd" << R"(printf '7' >&"$fd"; exit 0)" << "";
    QTest::newRow("half a line, then hangs") << "-displayfd" << R"(printf '7' >&"$fd"; exec sleep 30)" << "";
    QTest::newRow("silent, hangs") << "-displayfd" << "exec sleep 30" << "";
}

void TstReadyProcess::readyLine()
{
    QFETCH(QString, fdOption);
    QFETCH(QString, body);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    SimProcess::ReadyProcess process({1000, 1000});

    QCOMPARE(process.start(server(fdOption, body, pidFile)), line);
    const pid_t pid = pidIn(pidFile);
    QVERIFY(pid > 0);
    // No stop() is called here: after a failed start the process must already be gone.
    if (line.isEmpty()) {
        QCOMPARE(process.pid(), pid_t(-1));
        QVERIFY(!alive(pid));
        return;
    }
    QCOMPARE(process.pid(), pid);
    QVERIFY(alive(pid));
    process.stop();
    QCOMPARE(process.pid(), pid_t(-1));
    QVERIFY(!alive(pid));
}

void TstReadyProcess::childEnvironment()
{
    QTemporaryDir dir;
    const QByteArray home = dir.path().toLocal8Bit();
    qputenv("KAVRO_READY_KEPT", "kept");
    SimProcess::ReadyProcess process;
    SimProcess::ReadyProcess::Command command = server(
        QStringLiteral("--ready"), R"(printf '%s %s\n' "$HOME" "$KAVRO_READY_KEPT" >&"$fd"; exec sleep 30)",
        dir.filePath(QStringLiteral("pid")));
    // Added to the PIDFILE entry that server() put there. The ready line then shows both the
    // replaced HOME and the variable inherited from this process.
    command.environment.insert("HOME", home);

    QCOMPARE(process.start(command), QString::fromLocal8Bit(home + " kept"));
    QVERIFY(qgetenv("HOME") != home); // the child's alone
}

void TstReadyProcess::stopOutlastsSigterm()
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    SimProcess::ReadyProcess process({1000, 200});
    // A signal ignored by the shell stays ignored after exec, so the sleep ignores SIGTERM too.
    // The trap is set before the ready line, so it is in force once start() returns.
    QCOMPARE(process.start(server(QStringLiteral("-displayfd"),
                                  R"(trap '' TERM; printf 'up\n' >&"$fd"; exec sleep 30)", pidFile)),
             QStringLiteral("up"));
    const pid_t pid = pidIn(pidFile);
    process.stop();
    // Checked without waiting, well before the 30 seconds of sleep are over, so stop() itself must
    // have ended the process before returning.
    QVERIFY(!alive(pid));
}

QTEST_GUILESS_MAIN(TstReadyProcess)
#include "tst_ReadyProcess.moc"
