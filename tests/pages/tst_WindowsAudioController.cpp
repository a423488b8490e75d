/*
 * Checks the audio controller against an in-memory sound system. A typical test builds a system,
 * puts a controller on it, changes levels from either side and compares getters, signal spies and
 * the system's own state. Getters answer at once, but startup values and changes reported by the
 * system arrive as signals on a later event loop turn, so the tests spin the loop before they
 * count. Where only later changes matter, the startup signals are delivered first and cleared or
 * left unheard.
 */
#include "pages/WindowsAudioController.h"
#include "platform/InMemoryAudioSystem.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <limits>
#include <thread>

using Platform::AudioEndpointInfo;
using Platform::AudioFlow;
using Platform::AudioRole;
using Platform::InMemoryAudioSystem;

Q_DECLARE_METATYPE(AudioFlow)
Q_DECLARE_METATYPE(AudioRole)
Q_DECLARE_METATYPE(QList<bool>)

namespace {

AudioEndpointInfo endpoint(AudioFlow flow, const QString &id)
{
    AudioEndpointInfo e;
    e.id = id;
    e.description = id;
    e.flow = flow;
    return e;
}

// A machine with a headset's playback and recording endpoints and a second
// playback endpoint; either side can be left out.
std::shared_ptr<InMemoryAudioSystem> machine(bool render = true, bool capture = true)
{
    auto system = std::make_shared<InMemoryAudioSystem>();
    if (render) {
        // The three levels differ, so a percentage tells which endpoint was read: 42 for hs-out,
        // 80 for speakers, 66 for hs-mic. The muted flags differ between the playback endpoints as
        // well.
        system->addEndpoint(endpoint(AudioFlow::Render, "hs-out"), 0.42f, false);
        system->addEndpoint(endpoint(AudioFlow::Render, "speakers"), 0.8f, true);
        system->setDefault(AudioFlow::Render, AudioRole::Console, "hs-out", false);
    }
    if (capture) {
        system->addEndpoint(endpoint(AudioFlow::Capture, "hs-mic"), 0.66f, true);
        system->setDefault(AudioFlow::Capture, AudioRole::Console, "hs-mic", false);
    }
    return system;
}

// Records the four value signals of one controller. A spy hears only what is emitted after it is
// made, so it must exist before the event loop turns if a test wants the startup values.
struct Spies
{
    explicit Spies(WindowsAudioController *c)
        : systemVolume(c, &WindowsAudioController::systemVolumeChanged),
          systemMute(c, &WindowsAudioController::systemMuteChanged),
          micVolume(c, &WindowsAudioController::microphoneVolumeChanged),
          micMute(c, &WindowsAudioController::microphoneMuteChanged)
    {
    }
    int total() const { return systemVolume.count() + systemMute.count() + micVolume.count() + micMute.count(); }
    void clear()
    {
        systemVolume.clear();
        systemMute.clear();
        micVolume.clear();
        micMute.clear();
    }
    QSignalSpy systemVolume, systemMute, micVolume, micMute;
};

} // namespace

class TestWindowsAudioController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void percentFromScalar_data();
    void percentFromScalar();
    void setterScalar_data();
    void setterScalar();
    void firstValuesOnNextTurn();
    void nothingBoundPostsNothing();
    void unavailableSystemBindsWhenItAppears();
    void refreshOnlyForConsoleRole_data();
    void refreshOnlyForConsoleRole();
    void foreignThreadNotificationsArriveInOrderOnGuiThread();
    void ownChangeComesBackOnLaterTurn();
    void oneSidedMachine_data();
    void oneSidedMachine();
    void failedCallsShowAsMissingValues();
    void nonFiniteLevelIsNoReading_data();
    void nonFiniteLevelIsNoReading();
    void monitoringFlag();
    void monitoringSignalFollowsTheServer_data();
    void monitoringSignalFollowsTheServer();
    void monitorInputIsNoMicrophone();
    void destructionUnregistersEverything();
    void slotsInvokableByName();
};

void TestWindowsAudioController::initTestCase()
{
    // Controllers made without a system must never reach a real sound server.
    Platform::setAudioSystemFactory([] { return machine(); });
}

void TestWindowsAudioController::percentFromScalar_data()
{
    QTest::addColumn<float>("scalar");
    QTest::addColumn<int>("percent");
    QTest::newRow("0.995 rounds up") << 0.995f << 100;
    QTest::newRow("0.004 rounds down") << 0.004f << 0;
    QTest::newRow("zero") << 0.0f << 0;
    QTest::newRow("one") << 1.0f << 100;
    QTest::newRow("half") << 0.5f << 50;
    // In float, 0.005f * 100 is exactly 0.5 (in double it is just below).
    QTest::newRow("0.005 in float") << 0.005f << 1;
    // The same effect higher up: 0.015f * 100 lands on exactly 1.5 in float and rounds to 2, while
    // the product taken in double stays just below 1.5 and would round to 1.
    QTest::newRow("0.015 in float") << 0.015f << 2;
    QTest::newRow("0.994") << 0.994f << 99;
    QTest::newRow("above one clamps") << 1.5f << 100;
    QTest::newRow("small negative") << -0.004f << 0;
    // Out-of-range input gives 0 and not -1, because -1 is what the getters return for a missing
    // reading.
    QTest::newRow("negative clamps") << -0.2f << 0;
}

void TestWindowsAudioController::percentFromScalar()
{
    QFETCH(float, scalar);
    QFETCH(int, percent);
    QCOMPARE(WindowsAudioController::percentFromScalar(scalar), percent);
}

// Requests are held to 0..100 and expressed as a fraction of 100 in float, so 150 ends as 1.0 and
// -5 as 0.0.
void TestWindowsAudioController::setterScalar_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<float>("scalar");
    QTest::newRow("above 100 sets 1.0") << 150 << 1.0f;
    QTest::newRow("negative sets 0.0") << -5 << 0.0f;
    QTest::newRow("33") << 33 << 33.0f / 100.0f;
    QTest::newRow("100") << 100 << 1.0f;
}

void TestWindowsAudioController::setterScalar()
{
    QFETCH(int, percent);
    QFETCH(float, scalar);
    auto system = machine();
    WindowsAudioController c(nullptr, system);
    QVERIFY(c.setSystemVolume(percent));
    QVERIFY(c.setMicrophoneVolume(percent));
    // Reads the level from the system itself, since the controller's getter rounds to whole
    // percent and could hide a small error in the scalar.
    QCOMPARE(system->volume(AudioFlow::Render, "hs-out"), scalar);
    QCOMPARE(system->volume(AudioFlow::Capture, "hs-mic"), scalar);
}

// Endpoints are bound in the constructor, so the getters are right at once, while the matching
// signals wait for the event loop. Code that connects just after construction can therefore still
// hear the first values.
void TestWindowsAudioController::firstValuesOnNextTurn()
{
    auto system = machine();
    WindowsAudioController c(nullptr, system);
    Spies spies(&c);
    QVERIFY(c.isAvailable());
    QCOMPARE(c.systemVolume(), 42);
    QCOMPARE(c.microphoneVolume(), 66);
    QVERIFY(!c.isSystemMuted());
    QVERIFY(c.isMicrophoneMuted());
    QCOMPARE(spies.total(), 0);

    QTRY_COMPARE(spies.systemVolume.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(spies.systemVolume.at(0).at(0).toInt(), 42);
    QCOMPARE(spies.systemMute.at(0).at(0).toBool(), false);
    QCOMPARE(spies.micVolume.at(0).at(0).toInt(), 66);
    QCOMPARE(spies.micMute.at(0).at(0).toBool(), true);
    QCOMPARE(spies.total(), 4);
}

void TestWindowsAudioController::nothingBoundPostsNothing()
{
    auto system = std::make_shared<InMemoryAudioSystem>();
    WindowsAudioController c(nullptr, system);
    Spies spies(&c);
    // Zero signals proves something only after the loop has run, so posted events get 20 ms to
    // arrive.
    QTest::qWait(20);
    QCOMPARE(spies.total(), 0);
    QVERIFY(!c.isAvailable());
    QCOMPARE(c.systemVolume(), -1);
    QCOMPARE(c.microphoneVolume(), -1);
    QVERIFY(!c.setSystemVolume(50));
    QVERIFY(!c.setSystemMuted(true));
    QVERIFY(!c.setMicrophoneMuted(true));

    // A default appearing later is picked up by the notification.
    system->addEndpoint(endpoint(AudioFlow::Render, "hs-out"), 0.3f, false);
    system->setDefault(AudioFlow::Render, AudioRole::Console, "hs-out");
    QTRY_COMPARE(spies.systemVolume.count(), 1);
    QCOMPARE(spies.systemVolume.at(0).at(0).toInt(), 30);
    QVERIFY(c.isAvailable());
}

void TestWindowsAudioController::unavailableSystemBindsWhenItAppears()
{
    auto system = machine();
    // Must come before the controller is made, so that its constructor finds no server to bind to.
    system->setAvailable(false);
    WindowsAudioController c(nullptr, system);
    Spies spies(&c);
    QTest::qWait(20);
    QCOMPARE(spies.total(), 0);
    QVERIFY(!c.isAvailable());
    QVERIFY(!c.isMicrophoneMonitoringEnabled());
    // It listens all the same: the server may come (back) later.
    QCOMPARE(system->registeredClientCount(), 1);

    // The server appears and reports its defaults: the controller binds.
    system->setAvailable(true);
    system->setDefault(AudioFlow::Render, AudioRole::Console, "speakers");
    QTRY_VERIFY(c.isAvailable());
    QVERIFY(spies.total() > 0);

    WindowsAudioController none(nullptr, nullptr);
    QVERIFY(!none.isAvailable());
}

void TestWindowsAudioController::refreshOnlyForConsoleRole_data()
{
    QTest::addColumn<AudioFlow>("flow");
    QTest::addColumn<AudioRole>("role");
    QTest::addColumn<bool>("refresh");
    QTest::newRow("render console") << AudioFlow::Render << AudioRole::Console << true;
    QTest::newRow("capture console") << AudioFlow::Capture << AudioRole::Console << true;
    QTest::newRow("render communications") << AudioFlow::Render << AudioRole::Communications << false;
    QTest::newRow("capture multimedia") << AudioFlow::Capture << AudioRole::Multimedia << false;
    QTest::newRow("both flows at once") << AudioFlow::All << AudioRole::Console << false;
}

// Tells a refresh from its absence by moving the default silently first: a controller that
// refreshes reads 80 from the speakers, one that does not stays on hs-out with 42.
void TestWindowsAudioController::refreshOnlyForConsoleRole()
{
    QFETCH(AudioFlow, flow);
    QFETCH(AudioRole, role);
    QFETCH(bool, refresh);
    auto system = machine();
    WindowsAudioController c(nullptr, system);
    Spies spies(&c);
    QTRY_COMPARE(spies.total(), 4);
    spies.clear();

    // The console default moves to the speakers without a notification; only
    // a refresh makes the controller follow it.
    system->setDefault(AudioFlow::Render, AudioRole::Console, "speakers", false);
    // In the capture console row this announces a capture change, yet the playback side must
    // follow too: a refresh rebinds both sides whichever flow was named.
    system->notifyDefaultChanged(flow, role, "speakers");
    QTest::qWait(20);
    if (!refresh) {
        QCOMPARE(spies.total(), 0);
        QCOMPARE(c.systemVolume(), 42);
        return;
    }
    QCOMPARE(spies.systemVolume.count(), 1);
    QCOMPARE(spies.systemVolume.at(0).at(0).toInt(), 80);
    QCOMPARE(spies.systemMute.at(0).at(0).toBool(), true);
    QCOMPARE(spies.micVolume.count(), 1);
    QCOMPARE(spies.micMute.count(), 1);
    QCOMPARE(c.systemVolume(), 80);
    // The old endpoint's changes no longer arrive.
    system->changeVolumeExternally(AudioFlow::Render, "hs-out", 0.1f, false);
    QTest::qWait(10);
    QCOMPARE(spies.systemVolume.count(), 1);
}

void TestWindowsAudioController::foreignThreadNotificationsArriveInOrderOnGuiThread()
{
    auto system = machine();
    WindowsAudioController c(nullptr, system);
    QTRY_VERIFY(c.systemVolume() >= 0);
    // Delivers the startup signals before the lambdas are connected; otherwise a 42 would stand
    // first in volumes and shift every index.
    QCoreApplication::processEvents();

    QList<int> volumes;
    QList<bool> mutes;
    QList<int> micVolumes;
    bool allOnGuiThread = true;
    QThread *gui = QThread::currentThread();
    connect(&c, &WindowsAudioController::systemVolumeChanged, this, [&](int v) {
        volumes.append(v);
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == gui;
    });
    connect(&c, &WindowsAudioController::systemMuteChanged, this, [&](bool m) { mutes.append(m); });
    connect(&c, &WindowsAudioController::microphoneVolumeChanged, this, [&](int v) {
        micVolumes.append(v);
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == gui;
    });

    // Runs the two sides in opposite directions, so a mix-up of flows or order shows. Step 33, for
    // example, sets playback to 0.33 and muted and the microphone to 0.67, which must come out as
    // 33, true and 67 at index 33.
    std::thread foreign([&] {
        for (int i = 0; i <= 100; ++i) {
            system->changeVolumeExternally(AudioFlow::Render, "hs-out", float(i) / 100.0f, i % 2 == 1);
            system->changeVolumeExternally(AudioFlow::Capture, "hs-mic", float(100 - i) / 100.0f, false);
        }
    });
    // This thread blocks until the producer is done, so its event loop delivers nothing meanwhile.
    // All 101 changes per side have to wait in the queue, and none may be merged into a later one.
    foreign.join();
    QTRY_COMPARE(volumes.size(), 101);
    QTRY_COMPARE(micVolumes.size(), 101);
    for (int i = 0; i <= 100; ++i) {
        QCOMPARE(volumes.at(i), i);
        // Entry 0 is false although hs-out was unmuted already: the mute state is announced with
        // each change, not only when it differs.
        QCOMPARE(mutes.at(i), i % 2 == 1);
        QCOMPARE(micVolumes.at(i), 100 - i);
    }
    QVERIFY(allOnGuiThread);
}

// A setter changes the endpoint at once but emits nothing itself; the signal comes when the
// system's report of the change passes through the event loop. Callers can therefore set a value
// without their own handlers running inside the call.
void TestWindowsAudioController::ownChangeComesBackOnLaterTurn()
{
    auto system = machine();
    WindowsAudioController c(nullptr, system);
    Spies spies(&c);
    QTRY_COMPARE(spies.total(), 4);
    spies.clear();

    QVERIFY(c.setSystemVolume(30));
    QVERIFY(c.setMicrophoneMuted(false));
    QCOMPARE(spies.total(), 0);
    QCOMPARE(c.systemVolume(), 30);
    QTRY_COMPARE(spies.systemVolume.count(), 1);
    QCOMPARE(spies.systemVolume.at(0).at(0).toInt(), 30);
    // Volume and mute travel together in one notification, so a volume change also reports the
    // mute state, and the mute change below also reports the volume of 66.
    QCOMPARE(spies.systemMute.at(0).at(0).toBool(), false);
    QTRY_COMPARE(spies.micMute.count(), 1);
    QCOMPARE(spies.micMute.at(0).at(0).toBool(), false);
    QCOMPARE(spies.micVolume.at(0).at(0).toInt(), 66);
}

void TestWindowsAudioController::oneSidedMachine_data()
{
    QTest::addColumn<bool>("render");
    QTest::newRow("only render") << true;
    QTest::newRow("only capture") << false;
}

void TestWindowsAudioController::oneSidedMachine()
{
    QFETCH(bool, render);
    auto system = machine(render, !render);
    WindowsAudioController c(nullptr, system);
    Spies spies(&c);
    QVERIFY(c.isAvailable());
    QCOMPARE(c.systemVolume() >= 0, render);
    QCOMPARE(c.microphoneVolume() >= 0, !render);
    QCOMPARE(c.setSystemVolume(10), render);
    QCOMPARE(c.setSystemMuted(true), render);
    QCOMPARE(c.setMicrophoneVolume(10), !render);
    QCOMPARE(c.setMicrophoneMuted(true), !render);
    if (render) {
        QVERIFY(!c.isMicrophoneMuted());
        QVERIFY(!c.isMicrophoneMonitoringEnabled());
        QVERIFY(!c.setMicrophoneMonitoringEnabled(true));
    } else {
        QVERIFY(!c.isSystemMuted());
    }
    QTest::qWait(20);
    QCOMPARE(spies.systemVolume.count() > 0, render);
    QCOMPARE(spies.micVolume.count() > 0, !render);
}

// Readings fail one by one: a failed call yields -1 or not muted for that value alone, and the
// other readings stay usable.
void TestWindowsAudioController::failedCallsShowAsMissingValues()
{
    auto system = machine();
    WindowsAudioController c(nullptr, system);
    Spies spies(&c);
    QTRY_COMPARE(spies.total(), 4);
    spies.clear();

    system->setFailing(InMemoryAudioSystem::Call::GetVolume, true, AudioFlow::Render);
    system->setFailing(InMemoryAudioSystem::Call::GetMute, true, AudioFlow::Capture);
    system->setFailing(InMemoryAudioSystem::Call::SetMute, true);
    QCOMPARE(c.systemVolume(), -1);
    QCOMPARE(c.microphoneVolume(), 66);
    // The endpoint is in fact muted; false here is the answer for a failed read.
    QVERIFY(!c.isMicrophoneMuted());
    QVERIFY(!c.setSystemMuted(true));
    QVERIFY(!c.setMicrophoneMuted(false));

    // Called directly, a refresh emits before it returns, so the counts need no waiting. A value
    // that could not be read is left out: playback sends only its mute state, the microphone only
    // its volume.
    c.refreshDefaultAudioEndpoints();
    QCOMPARE(spies.systemVolume.count(), 0);
    QCOMPARE(spies.systemMute.count(), 1);
    QCOMPARE(spies.micVolume.count(), 1);
    QCOMPARE(spies.micMute.count(), 0);

    // A render endpoint that cannot be activated stays unbound; capture is
    // bound independently.
    system->setFailing(InMemoryAudioSystem::Call::Activate, true, AudioFlow::Render);
    c.refreshDefaultAudioEndpoints();
    QVERIFY(c.isAvailable());
    QVERIFY(!c.setSystemVolume(20));
    // With the capture default unreadable as well, the refresh drops the earlier binding instead
    // of keeping it, and no side is left.
    system->setFailing(InMemoryAudioSystem::Call::DefaultEndpoint, true, AudioFlow::Capture);
    c.refreshDefaultAudioEndpoints();
    QVERIFY(!c.isAvailable());
}

// The getter asks the system at call time: a failing read turns the answer to false although the
// loopback is still on, and a failed switch-off leaves it true.
void TestWindowsAudioController::monitoringFlag()
{
    auto system = machine();
    WindowsAudioController c(nullptr, system);
    QVERIFY(!c.isMicrophoneMonitoringEnabled());
    QVERIFY(c.setMicrophoneMonitoringEnabled(true));
    QCOMPARE(system->loopbacks(), QStringList{"hs-mic"});
    QVERIFY(c.isMicrophoneMonitoringEnabled());

    system->setFailing(InMemoryAudioSystem::Call::ListenRead, true);
    QVERIFY(!c.isMicrophoneMonitoringEnabled());
    // Reading has to work again before the write failure is tested, or the check that monitoring
    // is still on could not pass.
    system->setFailing(InMemoryAudioSystem::Call::ListenRead, false);
    system->setFailing(InMemoryAudioSystem::Call::ListenWrite, true);
    QVERIFY(!c.setMicrophoneMonitoringEnabled(false));
    QVERIFY(c.isMicrophoneMonitoringEnabled());
    system->setFailing(InMemoryAudioSystem::Call::ListenWrite, false);

    // A playback endpoint's monitor as the input is never listened to.
    Platform::AudioEndpointInfo monitor = endpoint(AudioFlow::Capture, "hs-out.monitor");
    monitor.monitor = true;
    system->addEndpoint(monitor, 0.5f, false);
    system->setDefault(AudioFlow::Capture, AudioRole::Console, "hs-out.monitor", false);
    QVERIFY(!c.setMicrophoneMonitoringEnabled(true));
    QCOMPARE(system->loopbacks(), QStringList{"hs-mic"});
    // Switching off is allowed even with a monitor as the default input, and it removes the
    // loopback that was made for hs-mic.
    QVERIFY(c.setMicrophoneMonitoringEnabled(false));
    QVERIFY(system->loopbacks().isEmpty());
}

void TestWindowsAudioController::monitoringSignalFollowsTheServer_data()
{
    QTest::addColumn<QString>("change");
    // The second column lists the complete sequence of values signalled during the row, including
    // the true from switching monitoring on.
    QTest::addColumn<QList<bool>>("told");
    QTest::newRow("loaded by another program") << "elsewhere" << QList<bool>{true};
    QTest::newRow("microphone removed") << "removed" << QList<bool>{true, false};
    // Gone: the last confirmed state stays; back: a new server has none.
    QTest::newRow("server restart") << "restart" << QList<bool>{true, false};
}

void TestWindowsAudioController::monitoringSignalFollowsTheServer()
{
    QFETCH(QString, change);
    QFETCH(QList<bool>, told);
    auto system = machine();
    WindowsAudioController c(nullptr, system);
    QSignalSpy monitoring(&c, &WindowsAudioController::microphoneMonitoringChanged);
    if (change == "elsewhere") {
        system->setLoopback("hs-mic", true);
    } else {
        QVERIFY(c.setMicrophoneMonitoringEnabled(true));
        QTRY_COMPARE(monitoring.count(), 1);
        if (change == "removed") {
            system->removeEndpoint(AudioFlow::Capture, "hs-mic");
        } else {
            system->setAvailable(false);
            QTest::qWait(20);
            QCOMPARE(monitoring.count(), 1);
            system->setAvailable(true);
        }
    }
    QTRY_COMPARE(monitoring.count(), told.size());
    for (int i = 0; i < told.size(); ++i)
        QCOMPARE(monitoring.at(i).at(0).toBool(), told.at(i));
    QCOMPARE(c.isMicrophoneMonitoringEnabled(), told.last());
}

// A sink's monitor can be the default capture endpoint, but it carries playback sound, so the
// controller treats the microphone as absent while playback stays available.
void TestWindowsAudioController::monitorInputIsNoMicrophone()
{
    auto system = machine();
    WindowsAudioController c(nullptr, system);
    QVERIFY(c.isMicrophoneAvailable());
    QSignalSpy availability(&c, &WindowsAudioController::availabilityChanged);
    // The microphone goes; the server's input becomes a sink's monitor.
    Platform::AudioEndpointInfo monitor = endpoint(AudioFlow::Capture, "hs-out.monitor");
    monitor.monitor = true;
    system->addEndpoint(monitor, 0.5f, false);
    system->removeEndpoint(AudioFlow::Capture, "hs-mic");
    system->setDefault(AudioFlow::Capture, AudioRole::Console, "hs-out.monitor");
    QTRY_COMPARE(availability.count(), 1);
    QVERIFY(!c.isMicrophoneAvailable());
    QVERIFY(c.isSystemAvailable());
    QCOMPARE(c.microphoneVolume(), -1);
    QVERIFY(!c.setMicrophoneMuted(true));
    QVERIFY(!c.setMicrophoneVolume(10));
    QVERIFY(!system->muted(AudioFlow::Capture, "hs-out.monitor"));
}

// Two callbacks belong to the two bound endpoints, and one client listens for changes of the
// default. The inner block ends the controller's life while the system lives on to be counted.
void TestWindowsAudioController::destructionUnregistersEverything()
{
    auto system = machine();
    {
        WindowsAudioController c(nullptr, system);
        QCOMPARE(system->registeredCallbackCount(), 2);
        QCOMPARE(system->registeredClientCount(), 1);
        // A refresh binds anew and must release the previous callbacks, or the count would grow to
        // 4.
        c.refreshDefaultAudioEndpoints();
        QCOMPARE(system->registeredCallbackCount(), 2);
    }
    QCOMPARE(system->registeredCallbackCount(), 0);
    QCOMPARE(system->registeredClientCount(), 0);
}

// Finds the slots by their name as text, so renaming one or changing its parameters makes
// invokeMethod return false.
void TestWindowsAudioController::slotsInvokableByName()
{
    auto system = machine();
    WindowsAudioController c(nullptr, system);
    Spies spies(&c);
    QVERIFY(QMetaObject::invokeMethod(&c, "onSystemEndpointVolumeChanged", Qt::DirectConnection,
                                      Q_ARG(float, 0.25f), Q_ARG(bool, true)));
    QVERIFY(QMetaObject::invokeMethod(&c, "onCaptureEndpointVolumeChanged", Qt::DirectConnection,
                                      Q_ARG(float, 0.75f), Q_ARG(bool, false)));
    // The direct calls ran inside invokeMethod and the event loop has not turned yet, so entry 0
    // is 25 and not the startup value 42.
    QCOMPARE(spies.systemVolume.at(0).at(0).toInt(), 25);
    QCOMPARE(spies.systemMute.at(0).at(0).toBool(), true);
    QCOMPARE(spies.micVolume.at(0).at(0).toInt(), 75);
    QCOMPARE(spies.micMute.at(0).at(0).toBool(), false);
    QVERIFY(QMetaObject::invokeMethod(&c, "refreshDefaultAudioEndpoints", Qt::DirectConnection));
    QCOMPARE(spies.systemVolume.count(), 2);

    // Made through the meta-object system, as a registered class can be.
    QObject *made = WindowsAudioController::staticMetaObject.newInstance(Q_ARG(QObject *, this));
    // newInstance returns null unless an invokable constructor takes just a parent. No system is
    // passed, so the one from the factory in initTestCase is used.
    QVERIFY(made);
    QCOMPARE(made->parent(), this);
    delete made;
}

void TestWindowsAudioController::nonFiniteLevelIsNoReading_data()
{
    QTest::addColumn<float>("level");
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("+inf") << std::numeric_limits<float>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<float>::infinity();
}

// A level that is not a finite number counts as a missing reading: no volume signal and -1 from
// the getter, while the mute state in the same notification is still passed on.
void TestWindowsAudioController::nonFiniteLevelIsNoReading()
{
    QFETCH(float, level);
    auto system = machine();
    WindowsAudioController c(nullptr, system);
    Spies spies(&c);
    QTRY_COMPARE(spies.total(), 4);
    spies.clear();

    system->changeVolumeExternally(AudioFlow::Render, "hs-out", level, true);
    system->changeVolumeExternally(AudioFlow::Capture, "hs-mic", level, false);
    QTRY_COMPARE(spies.systemMute.count() + spies.micMute.count(), 2);
    QCOMPARE(spies.systemVolume.count(), 0);
    QCOMPARE(spies.micVolume.count(), 0);
    QCOMPARE(c.systemVolume(), -1);
    QCOMPARE(c.microphoneVolume(), -1);
    QVERIFY(c.isSystemMuted());

    c.refreshDefaultAudioEndpoints();
    QCOMPARE(spies.systemVolume.count(), 0);
    QCOMPARE(spies.micVolume.count(), 0);
    QCOMPARE(spies.systemMute.count(), 2);
}

// Gives the tests a QCoreApplication, which queued signals need, without a GUI. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestWindowsAudioController)
#include "tst_WindowsAudioController.moc"
