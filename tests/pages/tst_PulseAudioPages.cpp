#include "pages/audio/AudioConfigurationContent.h"
#include "pages/controls/CustomSlider.h"
#include "pages/controls/WindowSlidingControl.h"
#include "pages/controls/WindowSwitchButton.h"
#include "pages/microphone/MicrophoneConfigurationContent.h"
#include "platform/PulseAudioSystem.h"

#include "pages/PrivatePipeWireDaemon.h"
#include "pages/PrivatePulseDaemon.h"
#include "pages/RecordingAudioSystem.h"

#include <QSignalSpy>
#include <QTest>

using Platform::AudioFlow;
using Platform::PulseAudioSystem;

namespace {

// The same tests against PulseAudio and, in a second build, against PipeWire's
// PulseAudio server.
#ifdef KAVRO_TEST_PIPEWIRE
using SoundServer = PrivatePipeWireDaemon;
#else
using SoundServer = PrivatePulseDaemon;
#endif

template <typename Server>
int loopbacksOf(const Server &daemon)
{
    int n = 0;
    for (const QString &line : daemon.pactl({"list", "modules", "short"}).split('\n'))
        if (line.contains("module-loopback"))
            ++n;
    return n;
}

// Percent of the first channel as pactl prints it.
int percentOf(const SoundServer &daemon, const QString &kind, const QString &name)
{
    const QList<int> raw = daemon.volumes(kind, name);
    return raw.isEmpty() ? -1 : qRound(raw.first() * 100.0 / 65536.0);
}

} // namespace

// The audio and microphone pages against a sound server of their own.
class TestPulseAudioPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void audioPageFollowsAndDrivesTheSink();
    void microphoneMonitoringLoadsTheLoopback();
    void monitoringAMonitorIsRefused();
    void refusedMonitoringLeavesTheSwitchOff();

private:
    void useSystem(const std::shared_ptr<PulseAudioSystem> &system);

    SoundServer m_daemon;
    std::shared_ptr<PulseAudioSystem> m_server;
    std::shared_ptr<RecordingAudioSystem> m_system;
};

void TestPulseAudioPages::initTestCase()
{
    // libpulse reads its client configuration from these; keep it private.
    qputenv("HOME", m_daemon.folder().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_daemon.folder().toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_daemon.folder().toUtf8());
#ifdef KAVRO_TEST_PIPEWIRE
    if (!PrivatePipeWireDaemon::installed())
        QSKIP("PipeWire (pipewire, wireplumber, pipewire-pulse, dbus-daemon) is not installed");
#endif
    QVERIFY2(m_daemon.start(), "the private sound server did not start");
    m_server = std::make_shared<PulseAudioSystem>(m_daemon.server());
    QVERIFY(m_server->isAvailable());
}

void TestPulseAudioPages::cleanupTestCase()
{
    Platform::setAudioSystemFactory({});
    m_system.reset();
    m_server.reset();
    m_daemon.stop();
}

void TestPulseAudioPages::useSystem(const std::shared_ptr<PulseAudioSystem> &system)
{
    m_system = std::make_shared<RecordingAudioSystem>(system);
    auto recording = m_system;
    Platform::setAudioSystemFactory([recording] { return recording; });
}

void TestPulseAudioPages::init()
{
    m_daemon.pactl({"set-default-sink", "hs"});
    m_daemon.pactl({"set-default-source", "mic"});
    m_daemon.pactl({"set-sink-volume", "hs", "50%"});
    m_daemon.pactl({"set-sink-mute", "hs", "0"});
    QTRY_COMPARE(m_server->defaultAudioEndpoint(AudioFlow::Render, Platform::AudioRole::Console), QString("hs"));
    QTRY_COMPARE(m_server->defaultAudioEndpoint(AudioFlow::Capture, Platform::AudioRole::Console), QString("mic"));
    const auto hs = m_server->activateEndpointVolume(AudioFlow::Render, "hs");
    QVERIFY(hs);
    QTRY_COMPARE(hs->masterVolumeLevelScalar().value_or(-1.0f), 0.5f);
    QTRY_COMPARE(hs->mute().value_or(true), false);
    useSystem(m_server);
}

void TestPulseAudioPages::cleanup()
{
    Platform::setAudioSystemFactory({});
    m_system.reset();
}

void TestPulseAudioPages::audioPageFollowsAndDrivesTheSink()
{
    AudioConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.volumeSlider()->value(), 50);

    m_daemon.pactl({"set-sink-volume", "hs", "37%"});
    QTRY_COMPARE(page.volumeSlider()->value(), 37);
    m_daemon.pactl({"set-sink-mute", "hs", "1"});
    QTRY_VERIFY(!page.volumeSwitch()->isChecked());
    QVERIFY(!page.volumeSlider()->isEnabled());
    // Nothing went back to the server.
    QTest::qWait(100);
    QCOMPARE(m_system->writes(), 0);
    QCOMPARE(percentOf(m_daemon, "sink", "hs"), 37);

    m_daemon.pactl({"set-sink-mute", "hs", "0"});
    QTRY_VERIFY(page.volumeSwitch()->isChecked());
    QTRY_VERIFY(page.volumeSlider()->isEnabled());

    // A press on the slider sets the sink's volume to the slider's value.
    CustomSlider *s = page.volumeSlider()->slider();
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(s->width() * 3 / 4, s->height() / 2));
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(s->width() * 3 / 4, s->height() / 2));
    const int chosen = page.volumeSlider()->value();
    QVERIFY(qAbs(chosen - 75) <= 1);
    QCOMPARE(m_system->counters().volumeWrites.load(), 1);
    QTRY_COMPARE(percentOf(m_daemon, "sink", "hs"), chosen);
    // Its own change comes back without another write.
    QTest::qWait(100);
    QCOMPARE(page.volumeSlider()->value(), chosen);
    QCOMPARE(m_system->counters().volumeWrites.load(), 1);

    // The switch mutes the sink.
    QTest::mouseClick(page.volumeSwitch(), Qt::LeftButton);
    QVERIFY(m_daemon.pactl({"get-sink-mute", "hs"}).contains("yes"));
    QVERIFY(!page.volumeSlider()->isEnabled());
}

void TestPulseAudioPages::microphoneMonitoringLoadsTheLoopback()
{
    QCOMPARE(loopbacksOf(m_daemon), 0);
    MicrophoneConfigurationContent page;
    QVERIFY(page.monitoringSwitch()->isChecked());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The server has no loopback: the switch shows off, nothing loaded.
    QVERIFY(!page.monitoringSwitch()->isChecked());
    QCOMPARE(m_system->counters().listenWrites.load(), 0);

    QTest::mouseClick(page.monitoringSwitch(), Qt::LeftButton);
    QCOMPARE(loopbacksOf(m_daemon), 1);
    QVERIFY(page.monitoringSwitch()->isChecked());
    QTest::mouseClick(page.monitoringSwitch(), Qt::LeftButton);
    QCOMPARE(loopbacksOf(m_daemon), 0);
    QVERIFY(!page.monitoringSwitch()->isChecked());
    QCOMPARE(m_system->counters().listenWrites.load(), 2);
}

void TestPulseAudioPages::monitoringAMonitorIsRefused()
{
    // No microphone: the input is the headset sink's monitor.
    m_daemon.pactl({"set-default-source", "hs.monitor"});
    QTRY_COMPARE(m_server->defaultAudioEndpoint(AudioFlow::Capture, Platform::AudioRole::Console),
                 QString("hs.monitor"));
    MicrophoneConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!page.monitoringSwitch()->isChecked());
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {},
                      page.monitoringSwitch()->mapTo(&page, QPoint(20, 10)));
    QCOMPARE(m_system->counters().listenWrites.load(), 1);
    QVERIFY(!page.monitoringSwitch()->isChecked());
    QCOMPARE(loopbacksOf(m_daemon), 0);
}

void TestPulseAudioPages::refusedMonitoringLeavesTheSwitchOff()
{
#ifdef KAVRO_TEST_PIPEWIRE
    QSKIP("needs PulseAudio's switch that refuses modules");
#endif
    // A second server that refuses to load modules once it runs.
    PrivatePulseDaemon refusing;
    QVERIFY(refusing.start({QStringLiteral("--disallow-module-loading=yes")}));
    refusing.pactl({"set-default-source", "mic"});
    auto server = std::make_shared<PulseAudioSystem>(refusing.server());
    QVERIFY(server->isAvailable());
    QTRY_COMPARE(server->defaultAudioEndpoint(AudioFlow::Capture, Platform::AudioRole::Console), QString("mic"));
    useSystem(server);

    MicrophoneConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!page.monitoringSwitch()->isChecked());
    QSignalSpy toggled(page.monitoringSwitch(), &WindowSwitchButton::toggled);
    QTest::mouseClick(page.monitoringSwitch(), Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(m_system->counters().listenWrites.load(), 1);
    QVERIFY(!page.monitoringSwitch()->isChecked());
    QCOMPARE(loopbacksOf(refusing), 0);
    Platform::setAudioSystemFactory({});
    m_system.reset();
}

QTEST_MAIN(TestPulseAudioPages)
#include "tst_PulseAudioPages.moc"
