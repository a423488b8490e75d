#include "ui/widgets/CustomClickableLabel.h"
#include "eq/ui/player/EQSoundEffectTestWidget.h"
#include "eq/ui/player/EQTestTrackPlayer.h"
#include "pages/PrivateSoundServer.h"

#include "GuiStallDetector.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace {

// Wakes a paused server after a while from a thread of its own, so that a
// GUI thread stuck on the server ends its wait and the test can fail
// instead of hanging.
class ResumeLater
{
public:
    ResumeLater(qint64 pid, int ms)
        : m_thread([this, pid, ms] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_cancelled; }))
                ::kill(pid_t(pid), SIGCONT);
        })
    {
    }
    ~ResumeLater()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cancelled = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    std::thread m_thread;
};

// A click where a person's goes: on the top-level window, at the icon.
void clickThroughWindow(QWidget *top, CustomClickableLabel *label)
{
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, label->mapTo(top, label->rect().center()));
}

QList<QMediaPlayer::PlaybackState> states(const QSignalSpy &spy)
{
    QList<QMediaPlayer::PlaybackState> seen;
    for (const QList<QVariant> &call : spy)
        seen.append(call.at(0).value<QMediaPlayer::PlaybackState>());
    return seen;
}

struct Page
{
    explicit Page(int mode)
    {
        auto *layout = new QHBoxLayout(top.get());
        player = new EQSoundEffectTestWidget(top.get(), mode);
        layout->addWidget(player);
        top->show();
    }
    std::unique_ptr<QWidget> top = std::make_unique<QWidget>();
    EQSoundEffectTestWidget *player = nullptr;
};

constexpr int kSafetyResumeMs = 3000;

} // namespace

// A sound server that stops answering holds the player's worker, never the
// window. Runs in order: the first case makes the process's first device
// list read, the one that waits on the server.
class TestEQTestTrackPlayerStall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void playingOnStalledServerLeavesWindowResponsive();
    void stopBeforeTheAnswerStaysStopped();
    void closingOnStalledServerIsBounded();

private:
    QTemporaryDir m_home{QDir::tempPath() + QStringLiteral("/kavro-stall-XXXXXX")};
    SoundServer m_daemon;
};

void TestEQTestTrackPlayerStall::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.path()));
#ifdef KAVRO_TEST_PIPEWIRE
    if (!PrivatePipeWireDaemon::installed())
        QSKIP("PipeWire is not installed");
#endif
    QVERIFY(m_daemon.start());
    qputenv("PULSE_SERVER", QFile::encodeName(m_daemon.server()));
}

void TestEQTestTrackPlayerStall::cleanup()
{
    m_daemon.resume();
}

void TestEQTestTrackPlayerStall::playingOnStalledServerLeavesWindowResponsive()
{
    Page page(1);
    QVERIFY(QTest::qWaitForWindowExposed(page.top.get()));
    GuiStallDetector detector;
    {
        m_daemon.pause();
        ResumeLater safety(m_daemon.processId(), kSafetyResumeMs);
        detector.start();
        clickThroughWindow(page.top.get(), page.player->trackLabel(1)); // game
        QTest::qWait(300);
        // Another track before the server has answered the first.
        QSignalSpy state(page.player->player(), &EQTestTrackPlayer::playbackStateChanged);
        QSignalSpy status(page.player->player(), &EQTestTrackPlayer::mediaStatusChanged);
        clickThroughWindow(page.top.get(), page.player->trackLabel(2)); // movie
        QCOMPARE(page.player->currentTrack(), 3);
        QTest::qWait(500);
        detector.stop();
        QVERIFY2(detector.longestGapMs() < GuiStallDetector::bound(),
                 qPrintable(QStringLiteral("the GUI thread stood still for %1 ms").arg(detector.longestGapMs())));

        m_daemon.resume();
        // The worker's own answer, not the request shown at once.
        QTRY_COMPARE_WITH_TIMEOUT(page.player->player()->mediaStatus(), QMediaPlayer::BufferedMedia, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(page.player->player()->position() > 0, 15000);
        QCOMPARE(page.player->player()->playbackState(), QMediaPlayer::PlayingState);
        QVERIFY(page.player->player()->source().toLocalFile().endsWith(QStringLiteral("movie.wav")));
        QCOMPARE(page.player->currentTrack(), 3);
        // The game's late answers are dropped: stopped for the switch, then
        // the movie plays, nothing between.
        QCOMPARE(states(state), (QList<QMediaPlayer::PlaybackState>{QMediaPlayer::StoppedState,
                                                                    QMediaPlayer::PlayingState}));
        QList<QMediaPlayer::MediaStatus> loads;
        for (const QList<QVariant> &call : std::as_const(status))
            loads.append(call.at(0).value<QMediaPlayer::MediaStatus>());
        const qsizetype loading = loads.indexOf(QMediaPlayer::LoadingMedia);
        QVERIFY(loading >= 0);
        QVERIFY2(!loads.mid(loading + 1).contains(QMediaPlayer::NoMedia)
                     && !loads.mid(loading + 1).contains(QMediaPlayer::LoadingMedia),
                 "the movie loads once, the game's unloading does not show");
    }
    clickThroughWindow(page.top.get(), page.player->trackLabel(2)); // a second click stops
    QCOMPARE(page.player->player()->playbackState(), QMediaPlayer::StoppedState);
    QCOMPARE(page.player->currentTrack(), 0);
}

void TestEQTestTrackPlayerStall::stopBeforeTheAnswerStaysStopped()
{
    Page page(2);
    QVERIFY(QTest::qWaitForWindowExposed(page.top.get()));
    std::unique_ptr<QSignalSpy> state;
    {
        m_daemon.pause();
        ResumeLater safety(m_daemon.processId(), kSafetyResumeMs);
        clickThroughWindow(page.top.get(), page.player->trackLabel(0)); // play
        QVERIFY(page.player->isPlaying());
        QTest::qWait(200);
        clickThroughWindow(page.top.get(), page.player->trackLabel(0)); // stop
        QVERIFY(!page.player->isPlaying());
        state = std::make_unique<QSignalSpy>(page.player->player(), &EQTestTrackPlayer::playbackStateChanged);
        m_daemon.resume();
    }
    // Whatever the worker made of the play once the server woke, the window
    // keeps the stop.
    QTest::qWait(1500);
    QVERIFY(states(*state).isEmpty());
    QVERIFY(!page.player->isPlaying());
    QCOMPARE(page.player->player()->playbackState(), QMediaPlayer::StoppedState);
    QVERIFY(page.player->player()->source().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon.pactl({"list", "short", "sink-inputs"}).trimmed().isEmpty(), 10000);
}

void TestEQTestTrackPlayerStall::closingOnStalledServerIsBounded()
{
    auto page = std::make_unique<Page>(2);
    QVERIFY(QTest::qWaitForWindowExposed(page->top.get()));
    GuiStallDetector detector;
    {
        m_daemon.pause();
        ResumeLater safety(m_daemon.processId(), kSafetyResumeMs);
        clickThroughWindow(page->top.get(), page->player->trackLabel(0));
        QTest::qWait(200);
        detector.start();
        page.reset(); // the worker may still wait on the server
        QTest::qWait(100);
        detector.stop();
        QVERIFY2(detector.longestGapMs() < GuiStallDetector::bound(),
                 qPrintable(QStringLiteral("closing stood still for %1 ms").arg(detector.longestGapMs())));
        m_daemon.resume();
    }
    // Once the server answers, the abandoned worker leaves no stream behind.
    QTest::qWait(500);
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon.pactl({"list", "short", "sink-inputs"}).trimmed().isEmpty(), 10000);
}

QTEST_MAIN(TestEQTestTrackPlayerStall)
#include "tst_EQTestTrackPlayerStall.moc"
