/*
 * Clicks the track labels of EQSoundEffectTestWidget and follows the result through its signal,
 * its icons, its media player and the track copied to the cache folder. Playback starts and ends
 * asynchronously, so those states are polled with a timeout, while stopping is checked at once.
 * The tests share one temporary cache folder, the PULSE_SERVER variable and one private sound
 * daemon. The daemon is started by the first test that needs real playback and serves the later
 * ones, so the order of the tests matters.
 */
#include "ui/widgets/CustomClickableLabel.h"
#include "eq/ui/player/EQSoundEffectTestWidget.h"
#include "eq/ui/player/EQTestTrackPlayer.h"
#include "platform/FileWriteQueue.h"
#include "pages/PrivatePulseDaemon.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Serves both embedded resources and files on disk; a file that cannot be opened gives an empty
// array.
QByteArray resourceBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QImage shown(const CustomClickableLabel *label)
{
    return label->pixmap().toImage();
}

// Loads through QPixmap because a label's image comes out of a pixmap too, so both sides of a
// comparison have gone through the same conversion.
QImage svgIcon(const char *path)
{
    return QPixmap(QString::fromLatin1(path)).toImage();
}

// The press and release are handled before this returns, so direct effects of a click can be
// checked on the next line.
void click(CustomClickableLabel *label)
{
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
}

// Skips most of a track: the end of media is what the test waits for.
void seekNearEnd(EQTestTrackPlayer *player)
{
    // The duration is 0 until the media has loaded, and a seek before that would have no end to
    // count from. A track of 30000 ms is moved to 29600, leaving 400 ms to play.
    QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 0, 10000);
    player->setPosition(player->duration() - 400);
}

} // namespace

// Runs in order: first without a sound server, then against a private one.
class TestEQSoundEffectTestWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noSoundServerFailsCleanly();
    void gameTrackPlaysToTheEnd();
    void guardVetoPlaysNothing();
    void threeTrackRowSwitchesAndStops();
    void hidingStops();
    void cachedCopyIsReusedOnlyWhenIdentical();

private:
    QTemporaryDir m_home{QDir::tempPath() + QStringLiteral("/kavro-tracks-XXXXXX")};
    // Started in gameTrackPlaysToTheEnd and left running for the tests after it.
    PrivatePulseDaemon m_daemon;
};

void TestEQSoundEffectTestWidget::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.path()));
    // Points at a socket in the new temporary folder where nothing listens, so the first test
    // cannot reach the user's own sound server.
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + m_home.path() + QStringLiteral("/none.sock")));
}

void TestEQSoundEffectTestWidget::noSoundServerFailsCleanly()
{
    // Built with 2, the widget has the game track on label 0 and reports it as track 2. Built with
    // 1, labels 0, 1 and 2 are music, game and movie, reported as 1, 2 and 3.
    EQSoundEffectTestWidget w(nullptr, 2);
    w.show();
    QSignalSpy clicked(&w, &EQSoundEffectTestWidget::testTrackClicked);
    click(w.trackLabel(0));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 2);
    // The track is copied to the cache after the click returns, hence the polling.
    QTRY_VERIFY(QFile::exists(EQSoundEffectTestWidget::cacheFolder() + QStringLiteral("/game.wav")));
    // Without a server the media stack either reports an error (back to idle
    // at once) or plays into a silent sink until the end of the track, which
    // is skipped to whenever it plays (it may stop and start again on the
    // way).
    EQTestTrackPlayer *player = w.player();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Evaluated again on each poll. The margin of 1000 ms prevents repeated seeks: after a
            // jump to 400 ms before the end, the position is already past it.
            if (player->playbackState() == QMediaPlayer::PlayingState && player->duration() > 0
                && player->position() < player->duration() - 1000)
                player->setPosition(player->duration() - 400);
            return !w.isPlaying() && w.currentTrack() == 0 && player->playbackState() == QMediaPlayer::StoppedState;
        }(),
        15000);
    QVERIFY(w.player()->source().isEmpty());
    // pause.svg is the idle picture and play.svg the one shown during playback.
    QCOMPARE(shown(w.trackLabel(0)), svgIcon(":/svgs/pause.svg"));
}

void TestEQSoundEffectTestWidget::gameTrackPlaysToTheEnd()
{
    QVERIFY(m_daemon.start());
    // Set before the widget is built, so that its player finds the private server.
    qputenv("PULSE_SERVER", QFile::encodeName(m_daemon.server()));
    EQSoundEffectTestWidget w(nullptr, 2);
    w.show();
    QSignalSpy state(w.player(), &EQTestTrackPlayer::playbackStateChanged);
    click(w.trackLabel(0));
    QTRY_COMPARE_WITH_TIMEOUT(w.player()->playbackState(), QMediaPlayer::PlayingState, 15000);
    QVERIFY(w.isPlaying());
    QCOMPARE(w.currentTrack(), 2);
    QCOMPARE(shown(w.trackLabel(0)), svgIcon(":/svgs/play.svg"));
    // The sound server has a stream from us.
    QTRY_VERIFY_WITH_TIMEOUT(!m_daemon.pactl({"list", "short", "sink-inputs"}).trimmed().isEmpty(), 10000);

    // Watches from before the seek, so a short stay at the end of the media is not missed.
    QSignalSpy status(w.player(), &EQTestTrackPlayer::mediaStatusChanged);
    seekNearEnd(w.player());
    QTRY_VERIFY_WITH_TIMEOUT(status.contains({QVariant::fromValue(QMediaPlayer::EndOfMedia)}), 15000);
    QTRY_VERIFY(!w.isPlaying());
    QCOMPARE(w.currentTrack(), 0);
    QCOMPARE(shown(w.trackLabel(0)), svgIcon(":/svgs/pause.svg"));
}

void TestEQSoundEffectTestWidget::guardVetoPlaysNothing()
{
    EQSoundEffectTestWidget w(nullptr, 2);
    w.show();
    QList<int> asked;
    // The guard is asked with the track number before anything happens; false suppresses both the
    // signal and the playback.
    w.setPlayGuard([&asked](int track) {
        asked.append(track);
        return false;
    });
    QSignalSpy clicked(&w, &EQSoundEffectTestWidget::testTrackClicked);
    click(w.trackLabel(0));
    QCOMPARE(asked, QList<int>{2});
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!w.isPlaying());
    QVERIFY(w.player()->source().isEmpty());
}

void TestEQSoundEffectTestWidget::threeTrackRowSwitchesAndStops()
{
    EQSoundEffectTestWidget w(nullptr, 1);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QList<int> asked;
    w.setPlayGuard([&asked](int track) {
        asked.append(track);
        return true;
    });
    QSignalSpy clicked(&w, &EQSoundEffectTestWidget::testTrackClicked);
    const QImage playing = QPixmap(QStringLiteral(":/images/testplay.png")).toImage();

    click(w.trackLabel(1)); // game
    QTRY_COMPARE_WITH_TIMEOUT(w.player()->playbackState(), QMediaPlayer::PlayingState, 15000);
    QCOMPARE(w.currentTrack(), 2);
    QVERIFY(w.player()->source().toLocalFile().endsWith(QStringLiteral("game.wav")));
    QCOMPARE(shown(w.trackLabel(1)).size(), playing.size());
    QCOMPARE(shown(w.trackLabel(1)), playing);

    click(w.trackLabel(2)); // movie replaces the game
    // The current track changes with the click itself, while the player's source follows once the
    // file is ready.
    QCOMPARE(w.currentTrack(), 3);
    QTRY_VERIFY(w.player()->source().toLocalFile().endsWith(QStringLiteral("movie.wav")));
    QTRY_COMPARE_WITH_TIMEOUT(w.player()->playbackState(), QMediaPlayer::PlayingState, 15000);
    QCOMPARE(shown(w.trackLabel(2)), playing);
    QVERIFY(shown(w.trackLabel(1)) != playing);

    // Music is announced through the signal but not played by this widget.
    click(w.trackLabel(0)); // music: reported, the movie goes on
    QCOMPARE(w.currentTrack(), 3);
    QCOMPARE(w.player()->playbackState(), QMediaPlayer::PlayingState);

    asked.clear();
    click(w.trackLabel(2)); // a second click stops, without asking the guard
    QVERIFY(asked.isEmpty());
    QCOMPARE(w.currentTrack(), 0);
    QCOMPARE(w.player()->playbackState(), QMediaPlayer::StoppedState);

    QList<int> reported;
    for (const QList<QVariant> &call : std::as_const(clicked))
        reported.append(call.at(0).toInt());
    // Game, movie, music, then movie again: the click that stops a track is reported as well.
    QCOMPARE(reported, (QList<int>{2, 3, 1, 3}));

    // A guard that refuses the movie keeps that row silent.
    w.setPlayGuard([](int track) { return track != 3; });
    // Drops the earlier calls, so the count below covers just the refused click.
    clicked.clear();
    click(w.trackLabel(2));
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(w.currentTrack(), 0);
}

void TestEQSoundEffectTestWidget::hidingStops()
{
    QWidget page;
    auto *w = new EQSoundEffectTestWidget(&page, 2);
    page.show();
    click(w->trackLabel(0));
    QTRY_COMPARE_WITH_TIMEOUT(w->player()->playbackState(), QMediaPlayer::PlayingState, 15000);
    // Hides the parent, not the widget: being hidden along with its page has to stop the track at
    // once.
    page.hide();
    QVERIFY(!w->isPlaying());
    QCOMPARE(w->player()->playbackState(), QMediaPlayer::StoppedState);
    QCOMPARE(shown(w->trackLabel(0)), svgIcon(":/svgs/pause.svg"));
}

void TestEQSoundEffectTestWidget::cachedCopyIsReusedOnlyWhenIdentical()
{
    const QString copy = EQSoundEffectTestWidget::cacheFolder() + QStringLiteral("/game.wav");
    const QByteArray real = resourceBytes(QStringLiteral(":/audio/game.wav"));
    // Catches a missing resource, which would read as empty, and keeps the byte changed at index
    // 5000 within range.
    QVERIFY(real.size() > 1000000);
    // One full use of the cache: the click requests the copy, hiding stops playback, and the wait
    // lets a queued write finish and report before the file is examined.
    auto playOnce = [] {
        EQSoundEffectTestWidget w(nullptr, 2);
        w.setPlayGuard([](int) { return true; });
        click(w.trackLabel(0));
        w.hide();
        QVERIFY(Platform::FileWriteQueue::shared().waitForIdle(10000));
        QCoreApplication::processEvents();
    };

    // Same size, other bytes, and read-only: replaced by the real track.
    QByteArray forged = real;
    // XOR with a non-zero value always changes the byte, so the size stays equal and only a
    // comparison of contents can tell the copies apart.
    forged[5000] = char(forged[5000] ^ 0x55);
    {
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile f(copy);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(forged), forged.size());
    }
    QVERIFY(QFile::setPermissions(copy, QFileDevice::ReadOwner));
    playOnce();
    QCOMPARE(resourceBytes(copy), real);
    // The read-only mode of the altered copy must not carry over to its replacement.
    QVERIFY(QFileInfo(copy).permissions() & QFileDevice::WriteOwner);

    // The identical copy is kept as it is.
    const QDateTime before = QFileInfo(copy).lastModified();
    // Leaves time for the clock to move on, so that a rewrite would show as a different
    // modification time.
    QTest::qWait(20);
    playOnce();
    QCOMPARE(QFileInfo(copy).lastModified(), before);
}

// Widgets and pixmaps need a full application object, unlike the slot store test.
QTEST_MAIN(TestEQSoundEffectTestWidget)
#include "tst_EQSoundEffectTestWidget.moc"
