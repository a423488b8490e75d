// Two processes of the real program: one instance per user.
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSocketName = QStringLiteral("com.tessal.kavro.single-instance");

// One user's private folders.
struct UserHome
{
    QTemporaryDir dir;
    // A runtime folder this deep leaves no room for the socket's name.
    bool deepRuntime = false;
    QString runtime() const
    {
        return dir.filePath(deepRuntime ? QString(100, QLatin1Char('r')) : QStringLiteral("run"));
    }
    QString tmp() const { return dir.filePath(QStringLiteral("tmp")); }
    QString socket() const { return QDir(runtime()).filePath(kSocketName); }
    QString lock() const { return socket() + QStringLiteral(".lock"); }
    bool prepare()
    {
        if (!dir.isValid() || !QDir().mkpath(runtime()) || !QDir().mkpath(tmp()))
            return false;
        return ::chmod(QFile::encodeName(runtime()).constData(), 0700) == 0;
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("TMPDIR"), tmp());
        env.remove(QStringLiteral("KAVRO_API_BASE_URL"));
        return env;
    }
};

std::unique_ptr<QProcess> start(const UserHome &home, const QStringList &args = {},
                                const QString &program = QStringLiteral(KAVRO_PROGRAM))
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(home.environment());
    process->setProgram(program);
    process->setArguments(args);
    process->start();
    return process;
}

bool answers(const QString &socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    return socket.waitForConnected(500);
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void secondStartExits_data();
    void secondStartExits();
    void staleSocketIsReplaced();
    void twoUsersBothStart();
    void secondStartRaisesTheFirstWindow();
    void deepRuntimeFolderUsesThePrivateTemporaryFolder();
    void startingInstanceIsWaitedFor();
    void simultaneousStartsLeaveOne();
    void noPrivateFolderRunsAlone();
};

void TestSingleInstance::secondStartExits_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("plain") << QStringList{};
    QTest::newRow("from the autostart entry") << QStringList{QStringLiteral("--startup-minimized")};
}

void TestSingleInstance::secondStartExits()
{
    QFETCH(QStringList, args);
    UserHome home;
    QVERIFY(home.prepare());
    auto first = start(home);
    QVERIFY(first->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(answers(home.socket()), 15000);

    auto second = start(home, args);
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
    stop(*first);
}

// A socket left behind by a killed instance answers nobody: the next start
// takes its place instead of giving up.
void TestSingleInstance::staleSocketIsReplaced()
{
    UserHome home;
    QVERIFY(home.prepare());
    auto first = start(home);
    QTRY_VERIFY_WITH_TIMEOUT(answers(home.socket()), 15000);
    first->kill();
    QVERIFY(first->waitForFinished(5000));
    QVERIFY(QFile::exists(home.socket()));
    QVERIFY(!answers(home.socket()));

    auto next = start(home);
    QTRY_VERIFY_WITH_TIMEOUT(answers(home.socket()), 15000);
    QCOMPARE(next->state(), QProcess::Running);
    stop(*next);
}

void TestSingleInstance::twoUsersBothStart()
{
    UserHome alice;
    UserHome bob;
    QVERIFY(alice.prepare());
    QVERIFY(bob.prepare());
    auto a = start(alice);
    QTRY_VERIFY_WITH_TIMEOUT(answers(alice.socket()), 15000);
    auto b = start(bob);
    QTRY_VERIFY_WITH_TIMEOUT(answers(bob.socket()), 15000);
    QCOMPARE(a->state(), QProcess::Running);
    QCOMPARE(b->state(), QProcess::Running);
    stop(*a);
    stop(*b);
}

// The simulated program is the real window and start-up: it says when a
// later start has brought it to the front.
void TestSingleInstance::secondStartRaisesTheFirstWindow()
{
    UserHome home;
    QVERIFY(home.prepare());
    auto first = start(home, {}, QStringLiteral(KAVRO_SIMULATED_PROGRAM));
    QTRY_VERIFY_WITH_TIMEOUT(answers(home.socket()), 15000);
    auto second = start(home, {QStringLiteral("--startup-minimized")}, QStringLiteral(KAVRO_SIMULATED_PROGRAM));
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitCode(), 0);
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += first->readAllStandardOutput()).contains("[sim] activated"), 10000);
    stop(*first);
}

// The socket would not fit its address in the runtime folder: the program
// still starts, listening in its private temporary folder, and a second
// start finds it there.
void TestSingleInstance::deepRuntimeFolderUsesThePrivateTemporaryFolder()
{
    UserHome home;
    home.deepRuntime = true;
    QVERIFY(home.prepare());
    QVERIFY(QFile::encodeName(home.socket()).size() > 107);
    const QString socket = QDir(home.tmp()).filePath(QStringLiteral("kavro-%1/%2").arg(::getuid()).arg(kSocketName));
    auto first = start(home);
    QTRY_VERIFY_WITH_TIMEOUT(answers(socket) || first->state() == QProcess::NotRunning, 15000);
    QCOMPARE(first->state(), QProcess::Running);
    auto second = start(home);
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
    stop(*first);
}

// An instance that has taken its lock but does not listen yet, as one
// started a moment earlier: a second start must neither listen over it nor
// go on by itself, and brings that instance up once it answers.
void TestSingleInstance::startingInstanceIsWaitedFor()
{
    UserHome home;
    QVERIFY(home.prepare());
    const int fd = ::open(QFile::encodeName(home.lock()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);

    auto second = start(home);
    QVERIFY(second->waitForStarted());
    QTest::qWait(1500);
    QCOMPARE(second->state(), QProcess::Running);
    QVERIFY(!answers(home.socket()));

    QLocalServer first;
    QVERIFY(first.listen(home.socket()));
    QByteArray received;
    connect(&first, &QLocalServer::newConnection, this, [&] {
        QLocalSocket *s = first.nextPendingConnection();
        connect(s, &QLocalSocket::readyRead, this, [&received, s] { received += s->readAll(); });
    });
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitCode(), 0);
    QTRY_COMPARE(received, QByteArray("activate\n"));
    ::close(fd);
}

void TestSingleInstance::simultaneousStartsLeaveOne()
{
    constexpr int kPairs = 4;
    std::vector<std::unique_ptr<UserHome>> homes;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < kPairs; ++i) {
        homes.push_back(std::make_unique<UserHome>());
        QVERIFY(homes.back()->prepare());
    }
    for (int i = 0; i < kPairs; ++i) {
        processes.push_back(start(*homes[i]));
        processes.push_back(start(*homes[i]));
    }
    for (int i = 0; i < kPairs; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(answers(homes[i]->socket()), 15000);
    for (int i = 0; i < kPairs; ++i) {
        QProcess &a = *processes[2 * i];
        QProcess &b = *processes[2 * i + 1];
        // The one that lost exits by itself; the other stays.
        QTRY_VERIFY_WITH_TIMEOUT(a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, 15000);
        QTest::qWait(300);
        const int running = int(a.state() == QProcess::Running) + int(b.state() == QProcess::Running);
        QVERIFY2(running == 1, qPrintable(QStringLiteral("pair %1: %2 running").arg(i).arg(running)));
        QProcess &ended = a.state() == QProcess::Running ? b : a;
        QCOMPARE(ended.exitCode(), 0);
    }
    for (auto &p : processes)
        stop(*p);
}

// Neither the runtime folder nor a private temporary one can be had: the
// program starts anyway and puts no socket into the shared folder, where
// another user could have put one first.
void TestSingleInstance::noPrivateFolderRunsAlone()
{
    UserHome home;
    QVERIFY(home.prepare());
    QVERIFY(::chmod(QFile::encodeName(home.runtime()).constData(), 0755) == 0);
    const QString elsewhere = home.dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::link(elsewhere, QDir(home.tmp()).filePath(QStringLiteral("kavro-%1").arg(::getuid()))));

    auto first = start(home);
    QVERIFY(first->waitForStarted());
    QTest::qWait(2500);
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(!QFile::exists(QDir(home.tmp()).filePath(kSocketName)));
    QVERIFY(!QFile::exists(QDir(elsewhere).filePath(kSocketName)));
    QVERIFY(!QFile::exists(home.socket()));
    stop(*first);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
