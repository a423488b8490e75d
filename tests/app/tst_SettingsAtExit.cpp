// The last change before the program ends is in the settings file
// afterwards, however it ends: SIGTERM, SIGINT, SIGHUP, the window closed,
// the tray's quit. Each row starts the program (the real start-up, window
// and event loop over the simulated headset) as a child of this test, with
// every save held 300 ms as on a loaded disk, changes a setting and ends it
// at once; the file is read after the child has gone.
#include "WindowTestSetUp.h"

#include "app/window/HeadphonesDevice.h"
#include "app/window/KavroProgram.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

const char kChildRole[] = "KAVRO_EXIT_TEST_ROLE";
const QString kKey = QStringLiteral("DeviceConnection/LastThemeImage");

QString lastValue(const QString &role) { return QStringLiteral("/pictures/last before ") + role + QStringLiteral(".png"); }

int childProgram(QApplication &app, const QString &role)
{
    KavroProgram::setIdentity(app);
    Platform::SettingsStore::Options slow;
    slow.writeFile = [](const QString &path, const QByteArray &bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return Platform::AtomicFileWriter().write(path, bytes);
    };
    Platform::SettingsStore::reopenGlobal(slow);
    auto sim = std::make_unique<SimulatedKavro>();
    sim->useFastTimings();
    HeadphonesDevice *window = nullptr;
    QTimer::singleShot(300, &app, [&] {
        Platform::SettingsStore::global().setValue(kKey, lastValue(role));
        if (role == QLatin1String("SIGTERM"))
            ::kill(::getpid(), SIGTERM);
        else if (role == QLatin1String("SIGINT"))
            ::kill(::getpid(), SIGINT);
        else if (role == QLatin1String("SIGHUP"))
            ::kill(::getpid(), SIGHUP);
        else if (role == QLatin1String("close"))
            window->close();
        else if (window->trayExitAction())
            window->trayExitAction()->trigger();
        else
            window->quitApplicationFully(); // what the tray's quit runs
    });
    QTimer::singleShot(20000, &app, [] { ::_exit(3); });
    return KavroProgram::run(app, [&] { return window = new HeadphonesDevice(sim->setup()); });
}

} // namespace

class TestSettingsAtExit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void lastChangeIsSaved_data();
    void lastChangeIsSaved();

private:
    QTemporaryDir m_home;
};

void TestSettingsAtExit::initTestCase()
{
    QVERIFY(m_home.isValid());
}

void TestSettingsAtExit::lastChangeIsSaved_data()
{
    QTest::addColumn<QString>("role");
    for (const char *role : {"SIGTERM", "SIGINT", "SIGHUP", "close", "tray"})
        QTest::newRow(role) << QString::fromLatin1(role);
}

void TestSettingsAtExit::lastChangeIsSaved()
{
    QFETCH(QString, role);
    QTemporaryDir home(m_home.filePath(role + QStringLiteral("-XXXXXX")));
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildRole), role);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    QDir().mkpath(home.filePath(QStringLiteral("run")));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    // The program's settings file under its own identity, as the child had it.
    const QString path = home.filePath(QStringLiteral("config/")) + QCoreApplication::organizationName()
                         + QStringLiteral("/KAVRO.ini");
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    QCOMPARE(Platform::SettingsStore(path).value(kKey).toString(), lastValue(role));
}

int main(int argc, char *argv[])
{
    const QByteArray role = qgetenv(kChildRole);
    QApplication app(argc, argv);
    if (!role.isEmpty())
        return childProgram(app, QString::fromLatin1(role));
    KavroProgram::setIdentity(app); // only its organization's name, for the path
    TestSettingsAtExit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SettingsAtExit.moc"
