#include "pages/WindowsAudioController.h"
#include "platform/PulseAudioSystem.h"

#include "latencyproxy/LatencyProxy.h"
#include "pages/PrivateSoundServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using Platform::AudioFlow;
using Platform::PulseAudioSystem;

namespace {

// Between two asks of a drag, as a slider sends them.
constexpr int kDragStepMs = 40;
// Arrival through the late connection: generous, never a speed bound.
constexpr int kArrivalMs = 15000;

// One volume notification of the controller and what the drag had asked
// for last when it came.
struct Seen
{
    int volume;
    int lastAsked;
};

int rawOf(int percent)
{
    return int(std::lround(double(WindowsAudioController::scalarFromPercent(percent)) * 65536.0));
}

QString describe(const QList<Seen> &seen)
{
    QStringList parts;
    for (const Seen &s : seen)
        parts << QStringLiteral("%1 (asked %2)").arg(s.volume).arg(s.lastAsked);
    return parts.join(QStringLiteral(", "));
}

} // namespace

// The page's volume against a sound server that answers late: this process
// talks to its private sound server through a proxy that holds the
// server's bytes (and, in some rows, the client's) on their way, so the
// echoes of earlier writes of a drag come back while later ones are still
// in flight.
class TestPulseAudioLatency : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void dragNeverShowsAnEarlierValue_data();
    void dragNeverShowsAnEarlierValue();
    void quickMuteTogglesNeverShowAnEarlierState();
    void changeByAnotherClientArrives_data();
    void changeByAnotherClientArrives();

private:
    // Sets the volume step by step as a drag does; `lastAsked` follows it.
    bool drag(WindowsAudioController &c, const QList<int> &steps, int &lastAsked);
    void setLatency(int serverToClientMs, int clientToServerMs);

    SoundServer m_daemon;
    SimNet::LatencyProxy m_proxy;
    std::shared_ptr<PulseAudioSystem> m_system;
};

void TestPulseAudioLatency::initTestCase()
{
    // libpulse reads its client configuration from these; keep it private.
    qputenv("HOME", m_daemon.folder().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_daemon.folder().toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_daemon.folder().toUtf8());
    // The proxy passes bytes alone: shared memory, whose descriptors travel
    // beside the bytes and whose ring buffer would carry the commands past
    // the proxy, stays off for this process.
    const QString clientConfig = m_daemon.folder() + QStringLiteral("/late-client.conf");
    QFile conf(clientConfig);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    QVERIFY(conf.write("enable-shm = no\nenable-memfd = no\n") > 0);
    conf.close();
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(clientConfig));
#ifdef KAVRO_TEST_PIPEWIRE
    if (!PrivatePipeWireDaemon::installed())
        QSKIP("PipeWire (pipewire, wireplumber, pipewire-pulse, dbus-daemon) is not installed");
#endif
    QVERIFY2(m_daemon.start(), "the private sound server did not start");
    QVERIFY2(m_proxy.start(m_daemon.socket(), m_daemon.folder() + QStringLiteral("/late.sock")),
             qPrintable(m_proxy.errorString()));
    setLatency(0, 0);
    m_system = std::make_shared<PulseAudioSystem>(m_proxy.server());
    QTRY_VERIFY_WITH_TIMEOUT(m_system->isAvailable(), kArrivalMs);
    QCOMPARE(m_proxy.connectionsAccepted(), 1);
}

void TestPulseAudioLatency::cleanupTestCase()
{
    m_system.reset();
    m_proxy.stop();
    m_daemon.stop();
}

void TestPulseAudioLatency::init()
{
    setLatency(0, 0);
    m_daemon.pactl({"set-default-sink", "hs"});
    m_daemon.pactl({"set-sink-volume", "hs", "25%"});
    m_daemon.pactl({"set-sink-mute", "hs", "0"});
    QTRY_COMPARE_WITH_TIMEOUT(m_system->defaultAudioEndpoint(AudioFlow::Render, Platform::AudioRole::Console),
                              QString("hs"), kArrivalMs);
    const auto hs = m_system->activateEndpointVolume(AudioFlow::Render, "hs");
    QVERIFY(hs);
    QTRY_COMPARE_WITH_TIMEOUT(hs->masterVolumeLevelScalar().value_or(-1.0f), 0.25f, kArrivalMs);
}

void TestPulseAudioLatency::setLatency(int serverToClientMs, int clientToServerMs)
{
    m_proxy.setServerToClientMs(serverToClientMs);
    m_proxy.setClientToServerMs(clientToServerMs);
}

bool TestPulseAudioLatency::drag(WindowsAudioController &c, const QList<int> &steps, int &lastAsked)
{
    for (int percent : steps) {
        lastAsked = percent;
        if (!c.setSystemVolume(percent))
            return false;
        QTest::qWait(kDragStepMs);
    }
    return true;
}

void TestPulseAudioLatency::dragNeverShowsAnEarlierValue_data()
{
    QTest::addColumn<int>("serverToClientMs");
    QTest::addColumn<int>("clientToServerMs");
    QTest::addColumn<QList<int>>("steps");
    const QList<int> up{30, 35, 40, 45, 50, 55, 60};
    const QList<int> down{60, 55, 50, 45, 40, 35, 30};
    QTest::newRow("answers late, dragged up") << 150 << 0 << up;
    QTest::newRow("answers late, dragged down") << 150 << 0 << down;
    QTest::newRow("both ways late") << 100 << 100 << up;
}

void TestPulseAudioLatency::dragNeverShowsAnEarlierValue()
{
    QFETCH(int, serverToClientMs);
    QFETCH(int, clientToServerMs);
    QFETCH(QList<int>, steps);

    WindowsAudioController c(nullptr, m_system);
    QSignalSpy volume(&c, &WindowsAudioController::systemVolumeChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!volume.isEmpty() && volume.last().at(0).toInt() == 25, kArrivalMs);

    setLatency(serverToClientMs, clientToServerMs);
    int lastAsked = 25;
    QList<Seen> seen;
    connect(&c, &WindowsAudioController::systemVolumeChanged, this,
            [&](int v) { seen.append({v, lastAsked}); });
    QVERIFY(drag(c, steps, lastAsked));

    const int last = steps.last();
    QTRY_VERIFY2_WITH_TIMEOUT(!seen.isEmpty() && seen.last().volume == last, qPrintable(describe(seen)),
                              kArrivalMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_daemon.volumes("sink", "hs").value(0), rawOf(last), kArrivalMs);
    // A late echo that comes after the last answer would still pull back.
    QTest::qWait(2 * (serverToClientMs + clientToServerMs));
    QCOMPARE(seen.last().volume, last);
    QCOMPARE(c.systemVolume(), last);

    // While the drag goes on, the page is never sent back to a value it
    // already left: each notice is the value last asked for, or one the
    // drag has not reached yet.
    const bool upward = last > steps.first();
    for (const Seen &s : seen) {
        const bool back = upward ? s.volume < s.lastAsked : s.volume > s.lastAsked;
        QVERIFY2(!back, qPrintable(QStringLiteral("went back to %1 after %2 was asked; notices: %3")
                                       .arg(s.volume)
                                       .arg(s.lastAsked)
                                       .arg(describe(seen))));
    }
}

void TestPulseAudioLatency::quickMuteTogglesNeverShowAnEarlierState()
{
    WindowsAudioController c(nullptr, m_system);
    QSignalSpy mute(&c, &WindowsAudioController::systemMuteChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!mute.isEmpty() && !mute.last().at(0).toBool(), kArrivalMs);

    setLatency(150, 0);
    bool lastAsked = false;
    QList<QPair<bool, bool>> seen; // the state told, the state last asked for
    connect(&c, &WindowsAudioController::systemMuteChanged, this,
            [&](bool muted) { seen.append({muted, lastAsked}); });
    // A state equal to the one told last is not told again: the toggles end
    // on a run of "off", so that an echo of the "on" that went out late
    // would differ from it.
    for (bool muted : {true, false, true, true, false, false, false}) {
        lastAsked = muted;
        QVERIFY(c.setSystemMuted(muted));
        QTest::qWait(kDragStepMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon.pactl({"get-sink-mute", "hs"}).contains("no"), kArrivalMs);
    QTRY_VERIFY_WITH_TIMEOUT(!c.isSystemMuted(), kArrivalMs);
    // Every late answer is in once the connection is quiet for long enough.
    QTest::qWait(600);
    QVERIFY(!c.isSystemMuted());
    for (const auto &[told, asked] : seen)
        QVERIFY2(told == asked, qPrintable(QStringLiteral("told %1 after %2 was asked (%3 notices)")
                                               .arg(told)
                                               .arg(asked)
                                               .arg(seen.size())));
    QVERIFY(seen.isEmpty() || !seen.last().first);
}

void TestPulseAudioLatency::changeByAnotherClientArrives_data()
{
    QTest::addColumn<bool>("dragFirst");
    QTest::newRow("no write of ours") << false;
    QTest::newRow("after a drag of ours") << true;
}

void TestPulseAudioLatency::changeByAnotherClientArrives()
{
    QFETCH(bool, dragFirst);

    WindowsAudioController c(nullptr, m_system);
    QSignalSpy volume(&c, &WindowsAudioController::systemVolumeChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!volume.isEmpty() && volume.last().at(0).toInt() == 25, kArrivalMs);

    setLatency(150, 0);
    if (dragFirst) {
        int lastAsked = 25;
        QVERIFY(drag(c, {30, 35, 40, 45}, lastAsked));
        QTRY_VERIFY_WITH_TIMEOUT(!volume.isEmpty() && volume.last().at(0).toInt() == 45, kArrivalMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_daemon.volumes("sink", "hs").value(0), rawOf(45), kArrivalMs);
    }
    volume.clear();
    m_daemon.pactl({"set-sink-volume", "hs", "70%"});
    QTRY_VERIFY_WITH_TIMEOUT(!volume.isEmpty() && volume.last().at(0).toInt() == 70, kArrivalMs);
    QCOMPARE(c.systemVolume(), 70);
}

QTEST_GUILESS_MAIN(TestPulseAudioLatency)
#include "tst_PulseAudioLatency.moc"
