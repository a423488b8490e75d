#pragma once

#include <QMediaPlayer>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>

class CustomClickableLabel;
class EQTestTrackPlayer;
class QLabel;

// The test-track row: "音效测试" and track icons that play the compiled-in
// game and movie scenes through the default output. Mode 2 is the custom EQ
// page's single play/pause icon for the game track; modes 0 and 1 show three
// icons (music, game, movie), left- or right-aligned. The embedding page may
// veto a start with a play guard; every start it allows and every stop by a
// click is reported with testTrackClicked.
class EQSoundEffectTestWidget : public QWidget
{
    Q_OBJECT
public:
    using PlayGuard = std::function<bool(int trackIndex)>;

    Q_INVOKABLE explicit EQSoundEffectTestWidget(QWidget *parent = nullptr, int mode = 0);
    ~EQSoundEffectTestWidget() override;

    void setPlayGuard(PlayGuard guard);

    int mode() const { return m_mode; }
    int currentTrack() const { return m_currentTrack; }
    bool isPlaying() const { return m_playing; }
    // Row 0..2 (mode 2 uses row 0 only).
    CustomClickableLabel *trackLabel(int row) const;
    // Created at first use; the media objects behind it live on a thread
    // of their own.
    EQTestTrackPlayer *player();

    // The folder the tracks are copied to before they play.
    static QString cacheFolder();

signals:
    void testTrackClicked(int trackIndex);

public slots:
    void onPlayerMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void onPlayerPlaybackStateChanged(QMediaPlayer::PlaybackState state);
    void onPlayerErrorOccurred(QMediaPlayer::Error error, const QString &errorString);

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    void ensurePlayer();
    void loadIcons();
    void playTrack(int row);
    void toggleGameTrack();
    void startFile(const QString &file);
    void stopPlayback();
    void updateTrackIcon(int row);
    void showStateIcon();
    // Calls `ready` with the track's copy in the cache once it holds the
    // resource's bytes, written through the write queue when it does not
    // (empty on failure); not at all when playback stopped or another
    // track was asked for meanwhile.
    void withTrackCopy(const QString &resourcePath, std::function<void(const QString &file)> ready);

    int m_mode;
    QLabel *m_caption = nullptr;
    std::array<CustomClickableLabel *, 3> m_trackLabels{};
    EQTestTrackPlayer *m_player = nullptr;
    int m_currentTrack = 0;
    std::array<bool, 3> m_hovered{};
    std::array<QPixmap, 3> m_trackIcons;
    std::array<QPixmap, 3> m_hoverIcons;
    QPixmap m_playingIcon;
    QPixmap m_playingStateIcon;
    QPixmap m_idleStateIcon;
    bool m_playing = false;
    quint64 m_copyRequest = 0;
    PlayGuard m_playGuard;
};
