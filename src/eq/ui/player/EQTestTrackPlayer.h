#pragma once

#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

class EQTestTrackPlayerWorker;
class QThread;

// The test-track row's player as the GUI thread sees it: requests go to a
// worker on its own thread, the state shown is what the request asked for
// and then what the worker reports for it. A report that an older request
// earns after a stop or another track is dropped.
class EQTestTrackPlayer : public QObject
{
    Q_OBJECT
public:
    // How long the destructor waits for the worker to let go of the media
    // objects; a worker held by a stalled server ends by itself later.
    static constexpr int kShutdownWaitMs = 150;

    explicit EQTestTrackPlayer(QObject *parent = nullptr);
    ~EQTestTrackPlayer() override;

    void play(const QUrl &source);
    void stop();
    void setPosition(qint64 positionMs);

    QMediaPlayer::PlaybackState playbackState() const { return m_state; }
    QMediaPlayer::MediaStatus mediaStatus() const { return m_status; }
    QUrl source() const { return m_source; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }

signals:
    void playbackStateChanged(QMediaPlayer::PlaybackState state);
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void errorOccurred(QMediaPlayer::Error error, const QString &errorString);

private:
    quint64 nextRequest();
    void resetMedia(const QUrl &source);
    void applyState(QMediaPlayer::PlaybackState state);
    void applyStatus(QMediaPlayer::MediaStatus status);
    void applyPosition(qint64 positionMs);
    void applyDuration(qint64 durationMs);

    quint64 m_request = 0;
    QThread *m_thread = nullptr;
    EQTestTrackPlayerWorker *m_worker = nullptr;
    QMediaPlayer::PlaybackState m_state = QMediaPlayer::StoppedState;
    QMediaPlayer::MediaStatus m_status = QMediaPlayer::NoMedia;
    QUrl m_source;
    qint64 m_position = 0;
    qint64 m_duration = 0;
};
