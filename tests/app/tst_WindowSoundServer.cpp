// The whole window against a sound server of its own that starts after the
// window, goes away and comes back, or stops answering: the headset's
// playback endpoint is found through the program's own connection, and the
// window never waits for the server.
#include "GuiStallDetector.h"
#include "app/WindowTestSetUp.h"
#include "pages/PrivatePulseDaemon.h"

#include "platform/AudioSystem.h"
#include "platform/DeviceContainerResolver.h"
#include "protocol/HidProtocolService.h"
#include "platform/MonotonicClock.h"
#include "simwindow/SimulatedContainers.h"

#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace {

const QUuid kContainer = QUuid::fromString(QStringLiteral("{0b7cc3f2-53d1-4a7e-9d55-7c1e93a0f0b2}"));

} // namespace

class TestWindowSoundServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    // First: the process's first sound-server client is made in it.
    void aStoppedServerNeverHoldsTheFirstFrame();
    void aServerThatStartsLaterIsUsed();
    void aServerBackAfterAnOutageIsUsed();

private:
    bool waitForPage(int page, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return m_window->pageStack()->currentIndex() == page; }, timeoutMs);
    }
    void makeWindow();

    QTemporaryDir m_home;
    std::unique_ptr<PrivatePulseDaemon> m_daemon;
    std::unique_ptr<SimulatedKavro> m_sim;
    std::unique_ptr<HeadphonesDevice> m_window;
    Platform::ManualClock m_clock;
};

void TestWindowSoundServer::initTestCase()
{
    QVERIFY(m_home.isValid());
    WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
    // libpulse reads its client configuration from these; keep it private.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_home.path().toUtf8());
}

void TestWindowSoundServer::init()
{
    // Every client of this process, the program's own connection and any
    // other, is sent to this daemon's socket, whether it is up or not.
    m_daemon = std::make_unique<PrivatePulseDaemon>();
    qputenv("PULSE_SERVER", m_daemon->server().toUtf8());
    m_sim = WindowTestSetUp::freshSimulation();
    // The simulated receiver and the daemon's sink "hs" are one device.
    Platform::setDeviceContainerResolverFactory(
        [] { return std::make_shared<SimulatedContainers>(kContainer, QStringList{QStringLiteral("hs")}); });
}

void TestWindowSoundServer::cleanup()
{
    m_window.reset();
    m_sim.reset();
    Platform::setAudioSystemFactory({});
    m_daemon.reset();
}

// The window on the system's sound server, not on the simulation's list.
void TestWindowSoundServer::makeWindow()
{
    HeadphonesDeviceSetup setup = m_sim->setup();
    setup.clock = &m_clock;
    setup.audioEndpoints = {};
    m_window = std::make_unique<HeadphonesDevice>(setup);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// A login autostart on a desktop whose sound server starts a moment later.
void TestWindowSoundServer::aServerThatStartsLaterIsUsed()
{
    makeWindow();
    m_sim->plugReceiver();
    QVERIFY(QTest::qWaitFor([&] { return m_window->hidService()->currentDeviceId().contains("hidraw-sim"); }, 10000));
    QTest::qWait(300);
    QCOMPARE(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::BootPage));
    QVERIFY(m_daemon->start());
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage, 15000));
}

// The server goes away for a while with the headset in use, and comes back.
void TestWindowSoundServer::aServerBackAfterAnOutageIsUsed()
{
    QVERIFY(m_daemon->start());
    makeWindow();
    m_sim->plugReceiver();
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage, 15000));
    m_daemon->stop();
    QVERIFY(waitForPage(HeadphonesDevice::BootPage, 10000));
    QTest::qWait(3000); // long enough for a client that gives up to have given up
    QVERIFY(m_daemon->start());
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage, 15000));
}

// The server's socket is there but the server does not answer: the window
// is made and drawn without waiting for it.
void TestWindowSoundServer::aStoppedServerNeverHoldsTheFirstFrame()
{
    QVERIFY(m_daemon->start());
    m_daemon->pause();
    GuiStallDetector stalls;
    stalls.start();
    QTimer::singleShot(0, this, &TestWindowSoundServer::makeWindow);
    QVERIFY(QTest::qWaitFor([&] { return m_window && m_window->isVisible(); }, 10000));
    QTest::qWait(300);
    const qint64 gap = stalls.longestGapMs();
    stalls.stop();
    m_daemon->resume();
    QVERIFY2(gap < GuiStallDetector::bound(), qPrintable(QStringLiteral("the GUI thread stalled for %1 ms").arg(gap)));
    m_sim->plugReceiver();
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage, 15000));
}

QTEST_MAIN(TestWindowSoundServer)
#include "tst_WindowSoundServer.moc"
