/*
 * Drives the audio and microphone pages with clicks and drags against a private sound server, and
 * checks both what the controls show and what the server holds. One daemon and one
 * PulseAudioSystem connection serve the run; before each test init() restores known server
 * settings and wraps the connection in a new RecordingAudioSystem that counts the pages' writes.
 * Pages take their system from the factory set with Platform::setAudioSystemFactory, so it is in
 * place before a page is built. Changes made with pactl arrive asynchronously, hence the polling
 * QTRY checks; fixed waits stand before checks that nothing more happened.
 */
#include "pages/audio/AudioConfigurationContent.h"
#include "pages/controls/CustomSlider.h"
#include "pages/controls/WindowSlidingControl.h"
#include "pages/controls/WindowSwitchButton.h"
#include "pages/microphone/MicrophoneConfigurationContent.h"
#include "platform/PulseAudioSystem.h"

#include "pages/PrivateSoundServer.h"
#include "pages/RecordingAudioSystem.h"
#include "pages/VolumePage.h"

#include "GuiStallDetector.h"
#include "app/WindowInput.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using Platform::AudioFlow;
using Platform::PulseAudioSystem;

namespace {

// A template, so that it takes the shared SoundServer as well as the PrivatePulseDaemon of the
// refused-monitoring test. Empty pactl output counts as 0.
template <typename Server>
int loopbacksOf(const Server &daemon)
{
    int n = 0;
    for (const QString &line : daemon.pactl({"list", "modules", "short"}).split('\n'))
        if (line.contains("module-loopback"))
            ++n;
    return n;
}

// Unloads the module that made the endpoint `name` (a null source, or on
// PipeWire a null node of the source class), as unplugging it would.
template <typename Server>
bool removeEndpointModule(const Server &daemon, const QString &name)
{
    // The captured digits are the module's index, the first column of the short list. White space
    // or the line's end must follow the name, so "mic" does not match the module that made "mic2".
    const QRegularExpression re(QStringLiteral("^(\\d+)\\s.*\\b(source|sink)_name=%1(\\s|$)").arg(name));
    for (const QString &line : daemon.pactl({"list", "modules", "short"}).split('\n'))
        if (const auto m = re.match(line); m.hasMatch()) {
            // Only the first match is unloaded. True means that a module was found, not that its
            // endpoint is gone already; the replug row polls hasSource() for that.
            daemon.pactl({"unload-module", m.captured(1)});
            return true;
        }
    return false;
}

// Compares the whole second column, the source's name, so "mic" is not found by way of "mic2".
template <typename Server>
bool hasSource(const Server &daemon, const QString &name)
{
    for (const QString &line : daemon.pactl({"list", "sources", "short"}).split('\n'))
        if (line.section('\t', 1, 1) == name)
            return true;
    return false;
}

// Percent of the first channel as pactl prints it.
int percentOf(const SoundServer &daemon, const QString &kind, const QString &name)
{
    // PulseAudio's raw volume is 65536 at 100 %: 24248 gives 36.9995 and rounds to 37. An empty
    // list gives -1, which equals no real percentage, so a polling check simply goes on.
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
    void monitorOnlyMachineHasNoMicrophone();
    void refusedMonitoringLeavesTheSwitchOff();
    void guiNeverWaitsForAStoppedServer_data();
    void guiNeverWaitsForAStoppedServer();
    void monitoringSwitchFollowsTheServer_data();
    void monitoringSwitchFollowsTheServer();
    void controlsWhileTheServerIsAway_data();
    void controlsWhileTheServerIsAway();

private:
    void useSystem(const std::shared_ptr<PulseAudioSystem> &system);

    SoundServer m_daemon;
    // The connection kept for the whole run. init() asks it directly whether the server's settings
    // have arrived, which leaves the write counters of m_system alone.
    std::shared_ptr<PulseAudioSystem> m_server;
    // The counting wrapper handed to the pages. useSystem() makes a new one, so each test counts
    // from zero.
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
    // Made only after the variables above are set, since libpulse looks them up when a client is
    // set up. Connecting is asynchronous, hence the poll that follows.
    m_server = std::make_shared<PulseAudioSystem>(m_daemon.server());
    QTRY_VERIFY(m_server->isAvailable());
}

// Lets go of the pages' system first, then the connection, then the daemon. The factory's lambda
// owns a reference of its own to the recorder, so resetting m_system alone would keep that object
// alive.
void TestPulseAudioPages::cleanupTestCase()
{
    Platform::setAudioSystemFactory({});
    m_system.reset();
    m_server.reset();
    m_daemon.stop();
}

// Gives pages a fresh recorder around `system` from now on. Each call of the factory returns the
// same object, so m_system->counters() sees the writes of whichever page a test builds.
void TestPulseAudioPages::useSystem(const std::shared_ptr<PulseAudioSystem> &system)
{
    m_system = std::make_shared<RecordingAudioSystem>(system);
    // A local copy for the lambda: naming the member there would capture `this` and follow later
    // changes of m_system instead of holding this recorder.
    auto recording = m_system;
    Platform::setAudioSystemFactory([recording] { return recording; });
}

// Runs before each test and each data row, and repairs before it configures: the server has to run
// and "mic" has to exist before they can be given defaults and volumes.
void TestPulseAudioPages::init()
{
    // A test that stopped the server, unplugged the microphone or restarted
    // the server and failed half-way leaves them back.
    if (!m_daemon.pactl({"info"}).contains("Server Name"))
        QVERIFY(m_daemon.start());
    if (!hasSource(m_daemon, "mic"))
        QVERIFY(m_daemon.addMicrophone("mic"));
    // Nor a loopback it left playing.
    for (const QString &line : m_daemon.pactl({"list", "modules", "short"}).split('\n'))
        if (line.contains("module-loopback"))
            m_daemon.pactl({"unload-module", line.section('\t', 0, 0)});
    m_daemon.pactl({"set-default-sink", "hs"});
    m_daemon.pactl({"set-default-source", "mic"});
    m_daemon.pactl({"set-sink-volume", "hs", "50%"});
    m_daemon.pactl({"set-sink-mute", "hs", "0"});
    // pactl is a client of its own, so the settings above reach m_server some time later. Without
    // these polls a page could open on the values the previous test left.
    QTRY_COMPARE(m_server->defaultAudioEndpoint(AudioFlow::Render, Platform::AudioRole::Console), QString("hs"));
    QTRY_COMPARE(m_server->defaultAudioEndpoint(AudioFlow::Capture, Platform::AudioRole::Console), QString("mic"));
    const auto hs = m_server->activateEndpointVolume(AudioFlow::Render, "hs");
    QVERIFY(hs);
    // The fallbacks here and below are values that fail the comparison, so a state not yet known
    // keeps the poll waiting instead of passing.
    QTRY_COMPARE(hs->masterVolumeLevelScalar().value_or(-1.0f), 0.5f);
    QTRY_COMPARE(hs->mute().value_or(true), false);
    useSystem(m_server);
}

// Qt Test calls this after a failed test too, so a factory that a test installed for itself does
// not reach the next one.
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
    // No poll here: init() has already waited until the connection knew the 50 %, so the page must
    // show it as soon as it is open.
    QCOMPARE(page.volumeSlider()->value(), 50);

    m_daemon.pactl({"set-sink-volume", "hs", "37%"});
    QTRY_COMPARE(page.volumeSlider()->value(), 37);
    m_daemon.pactl({"set-sink-mute", "hs", "1"});
    QTRY_VERIFY(!page.volumeSwitch()->isChecked());
    QVERIFY(!page.volumeSlider()->isEnabled());
    // Nothing went back to the server.
    QTest::qWait(100);
    // A slider that wrote back each value it was told would be counted here, and could overwrite a
    // newer change by another client.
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
    // Three quarters of the width stands for 75 %, give or take one for whole pixels. The checks
    // below use the value the slider really took.
    QVERIFY(qAbs(chosen - 75) <= 1);
    // Not polled, because the page asks the system while it handles the mouse event. Press and
    // release together make one write, not two.
    QCOMPARE(m_system->counters().volumeWrites.load(), 1);
    QTRY_COMPARE(percentOf(m_daemon, "sink", "hs"), chosen);
    // Its own change comes back without another write.
    QTest::qWait(100);
    QCOMPARE(page.volumeSlider()->value(), chosen);
    QCOMPARE(m_system->counters().volumeWrites.load(), 1);

    // The switch mutes the sink.
    QTest::mouseClick(page.volumeSwitch(), Qt::LeftButton);
    // The switch means "sound on", the reverse of the sink's mute flag: unchecking it mutes.
    QTRY_VERIFY(m_daemon.pactl({"get-sink-mute", "hs"}).contains("yes"));
    QVERIFY(!page.volumeSlider()->isEnabled());
}

void TestPulseAudioPages::microphoneMonitoringLoadsTheLoopback()
{
    QCOMPARE(loopbacksOf(m_daemon), 0);
    MicrophoneConfigurationContent page;
    // Built checked, the switch takes the server's state only on show, so the check after show()
    // proves that the state was really read.
    QVERIFY(page.monitoringSwitch()->isChecked());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The server has no loopback: the switch shows off, nothing loaded.
    QVERIFY(!page.monitoringSwitch()->isChecked());
    QCOMPARE(m_system->counters().listenWrites.load(), 0);

    QTest::mouseClick(page.monitoringSwitch(), Qt::LeftButton);
    QTRY_COMPARE(loopbacksOf(m_daemon), 1);
    QVERIFY(page.monitoringSwitch()->isChecked());
    QTest::mouseClick(page.monitoringSwitch(), Qt::LeftButton);
    QTRY_COMPARE(loopbacksOf(m_daemon), 0);
    QVERIFY(!page.monitoringSwitch()->isChecked());
    // One write for each click: the server's news about the loopback coming and going was not
    // written back.
    QCOMPARE(m_system->counters().listenWrites.load(), 2);
}

void TestPulseAudioPages::monitorOnlyMachineHasNoMicrophone()
{
    // No microphone: the server's input is a sink's monitor.
    QVERIFY(removeEndpointModule(m_daemon, "mic"));
    // A sink brings its monitor source with it, so this one still exists after "mic" is gone and
    // can be the default input.
    m_daemon.pactl({"set-default-source", "hs.monitor"});
    QTRY_COMPARE(m_server->defaultAudioEndpoint(AudioFlow::Capture, Platform::AudioRole::Console),
                 QString("hs.monitor"));
    MicrophoneConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Available speaks of the server, not of a microphone. Waiting for it shows that the controls
    // are off because of the monitor source and not for want of a connection.
    QTRY_VERIFY(page.audioController()->isAvailable());
    QTest::qWait(100);
    // Off and disabled, as with no input at all.
    for (WindowSwitchButton *sw : {page.volumeSwitch(), page.monitoringSwitch()}) {
        QVERIFY(!sw->isChecked());
        QVERIFY(!sw->isEnabled());
    }
    QVERIFY(!page.volumeSlider()->isEnabled());
    CustomSlider *s = page.volumeSlider()->slider();
    WindowInput::click(page.volumeSwitch());
    WindowInput::click(page.monitoringSwitch());
    WindowInput::click(s, QPoint(s->width() / 10, s->height() / 2));
    QTest::qWait(100);
    QCOMPARE(m_system->writes(), 0);
    QVERIFY(!page.volumeSwitch()->isChecked());
    // Read from the server itself, so a mute that did not pass through the recorder would show as
    // well.
    QVERIFY(m_daemon.pactl({"get-source-mute", "hs.monitor"}).contains("no"));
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
    // The microphone has to come from the daemon's own start here, because a module for it could
    // not be loaded any more.
    refusing.pactl({"set-default-source", "mic"});
    auto server = std::make_shared<PulseAudioSystem>(refusing.server());
    QTRY_VERIFY(server->isAvailable());
    QTRY_COMPARE(server->defaultAudioEndpoint(AudioFlow::Capture, Platform::AudioRole::Console), QString("mic"));
    // Replaces the recorder that init() installed. From here on the page talks to the second
    // daemon, and m_daemon takes no part.
    useSystem(server);

    MicrophoneConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!page.monitoringSwitch()->isChecked());
    QSignalSpy toggled(page.monitoringSwitch(), &WindowSwitchButton::toggled);
    QTest::mouseClick(page.monitoringSwitch(), Qt::LeftButton);
    // One toggle and one write prove that the request went out. A switch that never moved would
    // also end up off and pass the last check.
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(m_system->counters().listenWrites.load(), 1);
    // Shown as asked until the server's answer comes back.
    QTRY_VERIFY(!page.monitoringSwitch()->isChecked());
    QCOMPARE(loopbacksOf(refusing), 0);
    // Not left to cleanup(), which runs after the local daemon is destroyed, while the recorder
    // would still be tied to the connection to it.
    Platform::setAudioSystemFactory({});
    m_system.reset();
}

void TestPulseAudioPages::guiNeverWaitsForAStoppedServer_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::newRow("20 mute clicks") << "clicks";
    QTest::newRow("a volume drag") << "drag";
    QTest::newRow("first show, connecting") << "show";
}

// Pauses the server during a gesture and measures the longest gap the detector saw. A page that
// waited for the server's reply on the GUI thread would push that gap over the bound.
void TestPulseAudioPages::guiNeverWaitsForAStoppedServer()
{
    QFETCH(QString, gesture);
    // The first show makes the page's connection while the server is stopped.
    auto made = std::make_shared<std::shared_ptr<Platform::AudioSystem>>();
    if (gesture == "show") {
        const QString server = m_daemon.server();
        // The connection is made at the first call, not here, and kept in `made`, so later calls
        // return the same one.
        Platform::setAudioSystemFactory([made, server] {
            if (!*made)
                *made = std::make_shared<PulseAudioSystem>(server);
            return *made;
        });
    }
    AudioConfigurationContent page;
    GuiStallDetector detector;
    detector.start();
    if (gesture != "show") {
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(page.volumeSlider()->isEnabled());
    }

    m_daemon.pause();
    // Forgets the gaps from building and first showing the page; only the time with the server
    // paused counts.
    detector.reset();
    if (gesture == "show") {
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    } else if (gesture == "clicks") {
        for (int i = 0; i < 20; ++i) {
            WindowInput::click(page.volumeSwitch());
            QTest::qWait(10);
        }
    } else {
        CustomSlider *s = page.volumeSlider()->slider();
        const WindowInput::Target from = WindowInput::locate(s, QPoint(s->width() / 10, s->height() / 2));
        // The drag ends at eight tenths of the width, hence the 80 expected further down.
        WindowInput::drag(from, WindowInput::locate(s, QPoint(s->width() * 8 / 10, s->height() / 2)).point, 10);
    }
    QTest::qWait(300);
    // The gap and the page's state are taken while the server is still paused, before its answers
    // can change either.
    const qint64 gap = detector.longestGapMs();
    // What was asked for is shown while the server is stopped.
    const int asked = page.volumeSlider()->value();
    const bool on = page.volumeSwitch()->isChecked();
    // Resumed before the check: a failing QVERIFY2 returns at once and would leave the server
    // paused for the next test.
    m_daemon.resume();
    QVERIFY2(gap < GuiStallDetector::bound(), qPrintable(QStringLiteral("%1 ms").arg(gap)));

    // The server answers and ends where the page was left.
    QTRY_VERIFY_WITH_TIMEOUT(page.volumeSwitch()->isEnabled(), 10000);
    // Nothing was set in this row, so the page must arrive at the 50 % from init().
    if (gesture == "show") {
        QTRY_COMPARE(page.volumeSlider()->value(), 50);
    } else {
        // Twenty clicks are an even number and the drag does not touch the switch, so it ends on,
        // as it began.
        QVERIFY(on);
        if (gesture == "drag")
            QVERIFY(qAbs(asked - 80) <= 1);
        QTRY_COMPARE(percentOf(m_daemon, "sink", "hs"), asked);
        QTRY_VERIFY(m_daemon.pactl({"get-sink-mute", "hs"}).contains("no"));
        // Leaves time for late echoes of earlier steps, which would pull the slider away from the
        // last value.
        QTest::qWait(100);
        QCOMPARE(page.volumeSlider()->value(), asked);
        QVERIFY(page.volumeSwitch()->isChecked());
    }
    Platform::setAudioSystemFactory({});
}

void TestPulseAudioPages::monitoringSwitchFollowsTheServer_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("another input chosen, then off") << "input";
    QTest::newRow("a speaker monitor chosen, then off") << "monitor";
    QTest::newRow("microphone removed and added again") << "replug";
    QTest::newRow("server restart") << "restart";
}

// Each row turns monitoring on with a click, then changes the server under the open page. The
// switch has to show whether a loopback plays, whatever the present input is: turning off works
// without a microphone, turning on needs one.
void TestPulseAudioPages::monitoringSwitchFollowsTheServer()
{
    QFETCH(QString, change);
    MicrophoneConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_VERIFY(page.monitoringSwitch()->isEnabled());
    QVERIFY(!page.monitoringSwitch()->isChecked());
    WindowInput::click(page.monitoringSwitch());
    QTRY_COMPARE(loopbacksOf(m_daemon), 1);
    QVERIFY(page.monitoringSwitch()->isChecked());

    if (change == "input") {
        // The desktop settings choose another microphone: the first one
        // still plays into the speakers, and off stops it.
        QVERIFY(m_daemon.addMicrophone("mic2"));
        m_daemon.pactl({"set-default-source", "mic2"});
        QTRY_COMPARE(m_server->defaultAudioEndpoint(AudioFlow::Capture, Platform::AudioRole::Console),
                     QString("mic2"));
        QTRY_VERIFY(page.monitoringSwitch()->isEnabled());
        QTest::qWait(100);
        QVERIFY(page.monitoringSwitch()->isChecked());
        WindowInput::click(page.monitoringSwitch());
        QTRY_COMPARE(loopbacksOf(m_daemon), 0);
        QTest::qWait(100);
        QVERIFY(!page.monitoringSwitch()->isChecked());
        // init() only makes sure of "mic", so the extra microphone is taken out here.
        removeEndpointModule(m_daemon, "mic2");
    } else if (change == "monitor") {
        // No microphone is the input now, and the loopback still plays:
        // off needs none.
        m_daemon.pactl({"set-default-source", "hs.monitor"});
        QTRY_COMPARE(m_server->defaultAudioEndpoint(AudioFlow::Capture, Platform::AudioRole::Console),
                     QString("hs.monitor"));
        // False although a default source exists, because that source is a sink's monitor.
        QTRY_VERIFY(!page.audioController()->isMicrophoneAvailable());
        QTest::qWait(100);
        QCOMPARE(loopbacksOf(m_daemon), 1);
        QVERIFY(page.monitoringSwitch()->isChecked());
        QVERIFY(page.monitoringSwitch()->isEnabled());
        WindowInput::click(page.monitoringSwitch());
        QTRY_COMPARE(loopbacksOf(m_daemon), 0);
        QTRY_VERIFY(!page.monitoringSwitch()->isChecked());
        // Back on needs a microphone.
        QTRY_VERIFY(!page.monitoringSwitch()->isEnabled());
        WindowInput::click(page.monitoringSwitch());
        QTest::qWait(200);
        QCOMPARE(loopbacksOf(m_daemon), 0);
        QVERIFY(!page.monitoringSwitch()->isChecked());
    } else if (change == "replug") {
        QVERIFY(removeEndpointModule(m_daemon, "mic"));
        QTRY_VERIFY(!hasSource(m_daemon, "mic"));
        QTest::qWait(300);
        // Whether the loopback outlives its microphone is left to the server; the switch only has
        // to agree. Both sides are evaluated again on each try.
        QTRY_COMPARE(page.monitoringSwitch()->isChecked(), loopbacksOf(m_daemon) > 0);
        QVERIFY(m_daemon.addMicrophone("mic"));
        m_daemon.pactl({"set-default-source", "mic"});
        QTRY_VERIFY(page.monitoringSwitch()->isEnabled());
        QTest::qWait(300);
        QCOMPARE(page.monitoringSwitch()->isChecked(), loopbacksOf(m_daemon) > 0);
    } else {
        m_daemon.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!page.monitoringSwitch()->isEnabled(), 10000);
        QVERIFY(m_daemon.start());
        m_daemon.pactl({"set-default-source", "mic"});
        // The page is not rebuilt: its existing system has to find the new daemon, which is why
        // the limit is well above the default five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(page.monitoringSwitch()->isEnabled(), 20000);
        // A new server has no loopback of ours.
        QTRY_VERIFY(!page.monitoringSwitch()->isChecked());
        QCOMPARE(loopbacksOf(m_daemon), 0);
    }
}

void TestPulseAudioPages::controlsWhileTheServerIsAway_data()
{
    QTest::addColumn<bool>("microphone");
    QTest::newRow("headphone page") << false;
    QTest::newRow("microphone page") << true;
}

// Puts the headphone and the microphone page through the same steps; VolumePage offers the
// controls of either under the same names.
void TestPulseAudioPages::controlsWhileTheServerIsAway()
{
    QFETCH(bool, microphone);
    VolumePage shown(microphone);
    QVERIFY(shown.showExposed());
    QWidget *page = shown.page;
    WindowSwitchButton *sw = shown.muteSwitch;
    WindowSlidingControl *slider = shown.slider;
    QTRY_VERIFY(slider->isEnabled());
    const int before = slider->value();
    QVERIFY(sw->isChecked());

    m_daemon.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!slider->isEnabled(), 10000);
    QVERIFY(!sw->isEnabled());
    // A press where the slider would take another value changes nothing.
    CustomSlider *s = slider->slider();
    WindowInput::click(s, QPoint(s->width() * 9 / 10, s->height() / 2));
    WindowInput::click(sw);
    // Without a server the controls keep the last known state and are merely disabled. Dropping to
    // 0 or off would show something the server never said.
    QCOMPARE(slider->value(), before);
    QVERIFY(sw->isChecked());
    QCOMPARE(m_system->writes(), 0);

    QVERIFY(m_daemon.start());
    // Chosen again because this is a new daemon process, and the page's controls depend on its
    // default devices.
    m_daemon.pactl({"set-default-sink", "hs"});
    m_daemon.pactl({"set-default-source", "mic"});
    QTRY_VERIFY_WITH_TIMEOUT(slider->isEnabled(), 20000);
    QVERIFY(sw->isEnabled());
}

// QTEST_MAIN creates the application object that widgets need. The .moc include that follows
// supplies the meta-object code of a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(TestPulseAudioPages)
#include "tst_PulseAudioPages.moc"
