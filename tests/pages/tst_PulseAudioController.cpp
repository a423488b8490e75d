/*
 * Tests the audio controller and its PulseAudio back end against a private sound server with the
 * sinks hs and other and the source mic. Commands sent with pactl play the part of another client:
 * changes made there must reach the controller, and what the controller writes is read back from
 * the server. Most tests share one server and one connection, opened in initTestCase() and put
 * back to known defaults and volumes by init(). Tests that need a server to stop, start late or
 * lose its session manager run their own. State travels by server events, so most checks poll.
 */
#include "pages/WindowsAudioController.h"
#include "platform/PulseAudioSystem.h"
#include "platform/SysfsDeviceContainerResolver.h"

#include "pages/PrivateSoundServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Platform::AudioFlow;
using Platform::PulseAudioSystem;

namespace {

// The node name and the ids must agree with the fake tree that resolverMatchesHeadsetSink()
// builds: hidraw4, vendor 0124, product ef01.
const QString kHidPath = QStringLiteral("/dev/hidraw4#vid_0124&pid_ef01&mi_03");

} // namespace

class TestPulseAudioController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void noServerIsUnavailable();
    void volumeAndMuteReachTheDaemon();
    void changesByAnotherClientArrive();
    void defaultSinkSwitchRefreshes();
    void listenLoadsAndUnloadsLoopback();
    void olderListenLoopbackIsRecognised();
    void listeningToAMonitorIsRefused();
    void shutdownStepUnloadsEveryListenLoopback();
    void serverRestartIsFollowed();
    void controllerMadeBeforeTheServerBindsLater();
    void defaultNamedByNoneIsAskedForAgain();
    void resolverMatchesHeadsetSink();
    void defaultConstructorUsesTheServer();

private:
    // Declared before the connection, because members are destroyed in reverse order and the
    // client should go before its server.
    SoundServer m_daemon;
    std::shared_ptr<PulseAudioSystem> m_system;
};

void TestPulseAudioController::initTestCase()
{
    // libpulse reads its client configuration from these; keep it private.
    qputenv("HOME", m_daemon.folder().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_daemon.folder().toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_daemon.folder().toUtf8());
#ifdef KAVRO_TEST_PIPEWIRE
    // A skip inside initTestCase() skips the whole class, not just this function.
    if (!PrivatePipeWireDaemon::installed())
        QSKIP("PipeWire (pipewire, wireplumber, pipewire-pulse, dbus-daemon) is not installed");
#endif
    QVERIFY2(m_daemon.start(), "the private sound server did not start");
    // For clients that are given no server name, such as the controller in
    // defaultConstructorUsesTheServer().
    qputenv("PULSE_SERVER", m_daemon.server().toUtf8());
    m_system = std::make_shared<PulseAudioSystem>(m_daemon.server());
    QTRY_VERIFY(m_system->isAvailable());
}

void TestPulseAudioController::cleanupTestCase()
{
    // The connection is dropped first. The other way round, the client would see its server vanish
    // and start trying to reconnect.
    m_system.reset();
    m_daemon.stop();
}

// Runs before each test. It does not restore loopback modules or the volume of the sink other, so
// a test that loads a module has to unload it, and one that relies on that volume has to set it.
void TestPulseAudioController::init()
{
    m_daemon.pactl({"set-default-sink", "hs"});
    m_daemon.pactl({"set-default-source", "mic"});
    m_daemon.pactl({"set-sink-volume", "hs", "50%"});
    m_daemon.pactl({"set-sink-mute", "hs", "0"});
    // pactl speaks to the server, not to m_system, so the test may start only when this connection
    // has heard of the defaults as well.
    QTRY_COMPARE(m_system->defaultAudioEndpoint(AudioFlow::Render, Platform::AudioRole::Console), QString("hs"));
    QTRY_COMPARE(m_system->defaultAudioEndpoint(AudioFlow::Capture, Platform::AudioRole::Console), QString("mic"));
    // The cache follows the server a moment later.
    const auto hs = m_system->activateEndpointVolume(AudioFlow::Render, "hs");
    QVERIFY(hs);
    // An unknown volume reads as -1 and an unknown mute state as true. Neither matches the
    // expected value, so polling goes on until real answers arrive.
    QTRY_COMPARE(hs->masterVolumeLevelScalar().value_or(-1.0f), 0.5f);
    QTRY_COMPARE(hs->mute().value_or(true), false);
}

void TestPulseAudioController::noServerIsUnavailable()
{
    auto none = std::make_shared<PulseAudioSystem>(QStringLiteral("unix:") + m_daemon.folder() + "/no-such.sock");
    // Lets the event loop run, so that the attempt to connect has time to fail.
    QTest::qWait(200);
    QVERIFY(!none->isAvailable());
    WindowsAudioController c(nullptr, none);
    QVERIFY(!c.isAvailable());
    // -1 is the answer when there is no volume to report; 0 would be taken for a real one.
    QCOMPARE(c.systemVolume(), -1);
    QVERIFY(!c.setMicrophoneMonitoringEnabled(true));
}

void TestPulseAudioController::volumeAndMuteReachTheDaemon()
{
    WindowsAudioController c(nullptr, m_system);
    QVERIFY(c.isAvailable());
    QCOMPARE(c.systemVolume(), 50);

    // Unbalanced channels keep their ratio.
    m_daemon.pactl({"set-sink-volume", "hs", "100%", "50%"});
    // The louder channel counts: 100 and 50 percent read as 100, not as the average of 75.
    QTRY_COMPARE(c.systemVolume(), 100);
    // Writes go out without waiting; the cache follows the server's events.
    QVERIFY(c.setSystemVolume(40));
    QTRY_COMPARE(c.systemVolume(), 40);
    // Read only after the controller shows 40. That value came back from the server, so the write
    // has been carried out by then.
    const QList<int> v = m_daemon.volumes("sink", "hs");
    QCOMPARE(v.size(), 2);
    // 0.4 * 65536 is 26214.4, stored as 26214. The second channel had half the level of the first
    // and keeps that ratio, so it gets 13107.
    QCOMPARE(v.at(0), 26214); // 40 % of 65536
    QCOMPARE(v.at(1), 13107);

    QVERIFY(c.setSystemMuted(true));
    QTRY_VERIFY(c.isSystemMuted());
    QVERIFY(m_daemon.pactl({"get-sink-mute", "hs"}).contains("yes"));
    QVERIFY(c.setSystemMuted(false));
    QTRY_VERIFY(!c.isSystemMuted());
    QVERIFY(m_daemon.pactl({"get-sink-mute", "hs"}).contains("no"));

    QVERIFY(c.setMicrophoneVolume(70));
    QTRY_COMPARE(c.microphoneVolume(), 70);
    // 0.7 * 65536 is 45875.2, stored as 45875.
    QCOMPARE(m_daemon.volumes("source", "mic").value(0), 45875); // 70 %
    QVERIFY(c.setMicrophoneMuted(true));
    QTRY_VERIFY(c.isMicrophoneMuted());
    QVERIFY(m_daemon.pactl({"get-source-mute", "mic"}).contains("yes"));
    QVERIFY(c.setMicrophoneMuted(false));
    QTRY_VERIFY(!c.isMicrophoneMuted());
}

void TestPulseAudioController::changesByAnotherClientArrive()
{
    WindowsAudioController c(nullptr, m_system);
    QSignalSpy volume(&c, &WindowsAudioController::systemVolumeChanged);
    QSignalSpy mute(&c, &WindowsAudioController::systemMuteChanged);
    // A new controller announces its starting volume by signal. That has to be waited for and
    // cleared, or it would mix with the changes below.
    QTRY_COMPARE(volume.count(), 1); // the first values
    volume.clear();
    mute.clear();

    m_daemon.pactl({"set-sink-volume", "hs", "25%"});
    // Looks at the last signal and not at the number of signals, so values reported on the way do
    // no harm. The test for empty comes first because last() needs an element.
    QTRY_VERIFY(!volume.isEmpty() && volume.last().at(0).toInt() == 25);
    m_daemon.pactl({"set-sink-mute", "hs", "1"});
    QTRY_VERIFY(!mute.isEmpty() && mute.last().at(0).toBool());
    QVERIFY(c.isSystemMuted());

    // The controller's own change comes back the same way.
    volume.clear();
    QVERIFY(c.setSystemVolume(60));
    QTRY_VERIFY(!volume.isEmpty() && volume.last().at(0).toInt() == 60);
}

void TestPulseAudioController::defaultSinkSwitchRefreshes()
{
    // Different from the 50 percent of hs, so the number in the signal tells which sink was read.
    m_daemon.pactl({"set-sink-volume", "other", "65%"});
    WindowsAudioController c(nullptr, m_system);
    QSignalSpy volume(&c, &WindowsAudioController::systemVolumeChanged);
    QTRY_COMPARE(volume.count(), 1);
    QCOMPARE(volume.at(0).at(0).toInt(), 50);

    m_daemon.pactl({"set-default-sink", "other"});
    QTRY_VERIFY(!volume.isEmpty() && volume.last().at(0).toInt() == 65);
    QCOMPARE(c.systemVolume(), 65);
    QVERIFY(c.setSystemVolume(10));
    // 10 percent of 65536 is 6553.6, stored as 6554. The next check makes sure that the sink that
    // was default before keeps its 50 percent, 32768.
    QTRY_COMPARE(m_daemon.volumes("sink", "other").value(0), 6554);
    QCOMPARE(m_daemon.volumes("sink", "hs").value(0), 32768);
}

void TestPulseAudioController::listenLoadsAndUnloadsLoopback()
{
    WindowsAudioController c(nullptr, m_system);
    // Counts the loopbacks on the source mic by their argument text, asking the server and not the
    // controller.
    auto loopbacks = [&] {
        int n = 0;
        for (const QString &line : m_daemon.pactl({"list", "modules", "short"}).split('\n'))
            if (line.contains("module-loopback") && line.contains("source=\"mic\""))
                ++n;
        return n;
    };
    QVERIFY(!c.isMicrophoneMonitoringEnabled());
    QCOMPARE(loopbacks(), 0);
    QSignalSpy monitoring(&c, &WindowsAudioController::microphoneMonitoringChanged);
    QVERIFY(c.setMicrophoneMonitoringEnabled(true));
    // The answer comes back as the signal.
    QTRY_VERIFY(!monitoring.isEmpty() && monitoring.last().at(0).toBool());
    QCOMPARE(loopbacks(), 1);
    // Low latency, and the tag the module is known by.
    const QString modules = m_daemon.pactl({"list", "modules", "short"});
    QVERIFY2(modules.contains("latency_msec=30") && modules.contains("kavro.listen=1"), qPrintable(modules));
    QVERIFY(c.isMicrophoneMonitoringEnabled());
    // Switching on twice loads one module.
    QVERIFY(c.setMicrophoneMonitoringEnabled(true));
    // A fixed wait, because polling for 1 would succeed at once and miss a second module that
    // loads a moment later.
    QTest::qWait(100);
    QCOMPARE(loopbacks(), 1);

    // Another client's view: a fresh connection sees the flag too.
    auto fresh = std::make_shared<PulseAudioSystem>(m_daemon.server());
    // A new connection knows nothing at first, so an empty answer counts as off until the module
    // list has been read.
    QTRY_VERIFY(fresh->listenToThisDevice().value_or(false));

    QVERIFY(c.setMicrophoneMonitoringEnabled(false));
    QTRY_VERIFY(!monitoring.last().at(0).toBool());
    QVERIFY(!c.isMicrophoneMonitoringEnabled());
    QTRY_COMPARE(loopbacks(), 0);
}

// A loopback is recognised even when its arguments are not the ones the controller would write
// today. pactl prints the index of a module it has loaded, so output that is not empty proves that
// the load worked.
void TestPulseAudioController::olderListenLoopbackIsRecognised()
{
    // Loaded by an earlier version: no latency in its argument.
    QVERIFY(!m_daemon.pactl({"load-module", "module-loopback", "source=\"mic\"", "source_dont_move=true",
                             "sink_input_properties=kavro.listen=1"})
                 .trimmed()
                 .isEmpty());
    WindowsAudioController c(nullptr, m_system);
    QTRY_VERIFY(c.isMicrophoneMonitoringEnabled());
    // Switching off has to unload a module that this controller did not load itself.
    QVERIFY(c.setMicrophoneMonitoringEnabled(false));
    QTRY_VERIFY(!m_daemon.pactl({"list", "modules", "short"}).contains("module-loopback"));
}

void TestPulseAudioController::listeningToAMonitorIsRefused()
{
    // No microphone: the input is the headset sink's own monitor, and a
    // loopback would play the sink into itself.
    m_daemon.pactl({"set-default-source", "hs.monitor"});
    QTRY_COMPARE(m_system->defaultAudioEndpoint(AudioFlow::Capture, Platform::AudioRole::Console),
                 QString("hs.monitor"));
    // The monitor flag must be set on the two sink monitors and on no other input, so the real
    // microphone has to come out as false.
    for (const Platform::AudioEndpointInfo &e : m_system->endpoints())
        if (e.flow == AudioFlow::Capture)
            QCOMPARE(e.monitor, e.id == QLatin1String("hs.monitor") || e.id == QLatin1String("other.monitor"));
    WindowsAudioController c(nullptr, m_system);
    QVERIFY(!c.isMicrophoneMonitoringEnabled());
    // The refusal is immediate and leaves no trace: no module on the server, and the state still
    // reads off.
    QVERIFY(!c.setMicrophoneMonitoringEnabled(true));
    QVERIFY(!m_daemon.pactl({"list", "modules", "short"}).contains("module-loopback"));
    QVERIFY(!c.isMicrophoneMonitoringEnabled());
    // Switching off needs nothing and succeeds.
    QVERIFY(c.setMicrophoneMonitoringEnabled(false));
}

void TestPulseAudioController::shutdownStepUnloadsEveryListenLoopback()
{
    // Counts by tag whatever the source, unlike the counter in listenLoadsAndUnloadsLoopback(),
    // since two microphones are involved here.
    auto tagged = [&] {
        int n = 0;
        for (const QString &line : m_daemon.pactl({"list", "modules", "short"}).split('\n'))
            if (line.contains("module-loopback") && line.contains("kavro.listen=1"))
                ++n;
        return n;
    };
    // Monitoring on for the microphone, then the desktop settings choose a
    // second one, which an earlier run had left listened to.
    QVERIFY(m_daemon.addMicrophone("mic2"));
    QVERIFY(!m_daemon.pactl({"load-module", "module-loopback", "source=\"mic2\"", "source_dont_move=true",
                             "sink_input_properties=kavro.listen=1"})
                 .trimmed()
                 .isEmpty());
    {
        WindowsAudioController c(nullptr, m_system);
        QVERIFY(c.setMicrophoneMonitoringEnabled(true));
        // Two: the one loaded by hand for mic2 and the one just switched on for mic.
        QTRY_COMPARE(tagged(), 2);
    }
    m_daemon.pactl({"set-default-source", "mic2"});

    // The program's last step, on a connection that closes right after it.
    {
        auto system = std::make_shared<PulseAudioSystem>(m_daemon.server());
        QTRY_VERIFY(system->isAvailable());
        WindowsAudioController audio(nullptr, system);
        QVERIFY(audio.isAvailable());
        QVERIFY(audio.isMicrophoneMonitoringEnabled());
        // The default is now mic2, yet the loopback on mic has to go as well. The connection
        // closes at the end of this block, so the requests must get out before that.
        QVERIFY(audio.setMicrophoneMonitoringEnabled(false));
    }
    QTRY_COMPARE(tagged(), 0);
    // Takes away the modules behind mic2, which later tests do not expect. The first field of a
    // line, up to the tab, is the index that unload-module wants.
    for (const QString &line : m_daemon.pactl({"list", "modules", "short"}).split('\n'))
        if (line.contains("source_name=mic2") || line.contains("sink_name=mic2"))
            m_daemon.pactl({"unload-module", line.section('\t', 0, 0)});
}

namespace {

// Short reconnect delays, so that tests which wait for a server to appear finish well inside their
// timeouts. The other timings keep their defaults.
Platform::PulseAudioTimings quickReconnect()
{
    Platform::PulseAudioTimings t;
    t.reconnectFirstMs = 50;
    t.reconnectMaxMs = 200;
    return t;
}

} // namespace

void TestPulseAudioController::serverRestartIsFollowed()
{
    // A server of its own, because stopping the shared one would cut off the connection the other
    // tests use.
    SoundServer own;
    QVERIFY(own.start());
    auto system = std::make_shared<PulseAudioSystem>(own.server(), quickReconnect());
    QTRY_VERIFY(system->isAvailable());
    WindowsAudioController c(nullptr, system);
    QVERIFY(c.isAvailable());

    own.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!c.isAvailable(), 10000);
    QVERIFY(own.start());
    // The same controller and system objects are used throughout, so availability has to come back
    // without building anything anew.
    QTRY_VERIFY_WITH_TIMEOUT(c.isAvailable(), 15000);

    QSignalSpy volume(&c, &WindowsAudioController::systemVolumeChanged);
    // Default and volume are set again on the restarted server, so the test does not rely on what
    // it kept. The 33 then proves that events arrive over the new connection.
    own.pactl({"set-default-sink", "hs"});
    own.pactl({"set-sink-volume", "hs", "33%"});
    QTRY_VERIFY_WITH_TIMEOUT(!volume.isEmpty() && volume.last().at(0).toInt() == 33, 10000);
    QCOMPARE(c.systemVolume(), 33);
    QVERIFY(c.setSystemVolume(45));
    // 0.45 * 65536 is 29491.2, stored as 29491.
    QTRY_COMPARE(own.volumes("sink", "hs").value(0), 29491); // 45 % of 65536
}

void TestPulseAudioController::controllerMadeBeforeTheServerBindsLater()
{
    SoundServer late;
    // The server's address is known before it runs, so the client can be pointed at it while
    // nobody is listening.
    auto system = std::make_shared<PulseAudioSystem>(late.server(), quickReconnect());
    QVERIFY(!system->isAvailable());
    WindowsAudioController c(nullptr, system);
    QVERIFY(!c.isAvailable());

    QVERIFY(late.start());
    QTRY_VERIFY_WITH_TIMEOUT(c.isAvailable(), 15000);
    QSignalSpy volume(&c, &WindowsAudioController::systemVolumeChanged);
    late.pactl({"set-default-sink", "hs"});
    late.pactl({"set-sink-volume", "hs", "61%"});
    QTRY_VERIFY_WITH_TIMEOUT(!volume.isEmpty() && volume.last().at(0).toInt() == 61, 10000);
}

void TestPulseAudioController::defaultNamedByNoneIsAskedForAgain()
{
#ifndef KAVRO_TEST_PIPEWIRE
    QSKIP("needs PipeWire's session manager");
#else
    // Without its session manager the server lists the sinks but tells new
    // connections of no default, as it can tell one connection for good.
    SoundServer own;
    QVERIFY(own.start());
    own.stopSessionManager();
    // The server then gives the placeholder instead of a sink's name, which is the state this test
    // needs.
    QTRY_VERIFY(own.pactl({"info"}).contains("Default Sink: @DEFAULT_SINK@"));
    Platform::PulseAudioTimings t = quickReconnect();
    t.unresolvedDefaultMs = 200;
    auto system = std::make_shared<PulseAudioSystem>(own.server(), t);
    QTRY_VERIFY(system->isAvailable());
    WindowsAudioController c(nullptr, system);
    // Connected is not enough: the system is available, but without a default sink the controller
    // has nothing to control.
    QVERIFY(!c.isAvailable());

    // New connections after 200, 400 and 800 ms, then no more.
    QSet<int> seen;
    QElapsedTimer clock;
    clock.start();
    // The three waits add up to 1400 ms. Another doubling to 1600 ms would end at about 3000 ms,
    // so 4 seconds is long enough to catch a retry too many.
    while (clock.elapsed() < 4000) {
        for (int index : own.clients("KAVRO"))
            seen.insert(index);
        QTest::qWait(20);
    }
    // At most four: the first connection and three retries. The lower bound is loose, as a
    // short-lived connection can come and go between two looks.
    QVERIFY2(seen.size() > 1 && seen.size() <= 4, qPrintable(QString::number(seen.size())));
    // A retry replaces the connection before it, so one client is left, and the next check shows
    // that it is one already seen.
    QTRY_COMPARE(own.clients("KAVRO").size(), 1);
    QVERIFY(seen.contains(own.clients("KAVRO").value(0)));

    // A change on the server earns a new round: a session manager starting
    // late changes endpoints, while the connection it left may never hear
    // of the default it sets.
    own.pactl({"set-sink-volume", "other", "20%"});
    QTRY_VERIFY_WITH_TIMEOUT(!seen.contains(own.clients("KAVRO").value(0, -1)), 5000);

    // The default the session manager chooses reaches the controller.
    QVERIFY(own.startSessionManager());
    QTRY_VERIFY_WITH_TIMEOUT(c.isAvailable(), 15000);
    // Nobody set the volume of hs on this server, so the expected percentage is worked out from
    // the raw value it reports, for example 32768 / 65536 = 0.5.
    QTRY_COMPARE(c.systemVolume(), WindowsAudioController::percentFromScalar(
                                   own.volumes("sink", "hs").value(0) / 65536.0f));
#endif
}

void TestPulseAudioController::resolverMatchesHeadsetSink()
{
    // A fake sysfs tree holding the receiver 0124:ef01 and its hidraw node.
    QTemporaryDir dir;
    const QString root = dir.path() + "/sys";
    const QString usb = "/devices/pci0000:00/0000:00:14.0/usb1/1-4";
    const QString hidraw = usb + "/1-4:1.3/0003:0124:EF01.0002/hidraw/hidraw4";
    QVERIFY(QDir().mkpath(root + hidraw));
    QVERIFY(QDir().mkpath(root + "/class/hidraw"));
    QVERIFY(QDir().mkpath(root + "/bus/usb/devices"));
    // As in a real sysfs, the class and bus folders hold links into the device tree. The hidraw
    // node lies below the USB device 1-4, so following the link leads to that device.
    QVERIFY(QFile::link(root + hidraw, root + "/class/hidraw/hidraw4"));
    QVERIFY(QFile::link(root + usb, root + "/bus/usb/devices/1-4"));
    // The ids belong in the folder of the USB device, not in that of its interface 1-4:1.3.
    for (const auto &[name, value] : {std::pair{"idVendor", "0124"}, std::pair{"idProduct", "ef01"}}) {
        QFile f(root + usb + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(value);
    }

    AudioEndpointCandidates candidates;
    // Every endpoint is offered, the second sink and the inputs included, so the resolver has to
    // pick out hs.
    for (const Platform::AudioEndpointInfo &e : m_system->endpoints())
        candidates.append({e.id, e.description, true});
    Platform::SysfsDeviceContainerResolver resolver(root, m_system);
    const TargetAudioEndpointMatch m = resolveTargetAudioEndpoint(kHidPath, candidates, resolver);
    QVERIFY2(m.found, qPrintable(m.reason));
    QCOMPARE(m.endpointId, QStringLiteral("hs"));
    QCOMPARE(m.description, QStringLiteral("Headset"));
}

void TestPulseAudioController::defaultConstructorUsesTheServer()
{
    // PULSE_SERVER names the private daemon.
    WindowsAudioController c;
    QTRY_VERIFY(c.isAvailable());
    QCOMPARE(c.systemVolume(), 50);
}

// Creates a QCoreApplication only: signals and timers work, and no display is needed.
QTEST_GUILESS_MAIN(TestPulseAudioController)
#include "tst_PulseAudioController.moc"
