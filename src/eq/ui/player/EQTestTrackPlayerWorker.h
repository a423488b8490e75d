#pragma once

#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

class QAudioOutput;
class QMediaDevices;

// The test-track player's media side. It lives on a thread of its own, as
// the media stack talks to the sound server synchronously (the first device
// list read waits for it) and a stalled server would hold the caller.
// Requests arrive queued, each with its number; every report carries the
// number of the request being served, so the caller can drop reports that a
// later request made moot. The media objects are built at the first play.
class EQTestTrackPlayerWorker : public QObject
{
    Q_OBJECT
public:
    EQTestTrackPlayerWorker() = default;
    ~EQTestTrackPlayerWorker() override;

public slots:
    void play(quint64 request, const QUrl &source);
    void stop(quint64 request);
    void seek(quint64 request, qint64 positionMs);
    // Drops the media objects and ends the thread's event loop.
    void shutdown();

signals:
    void playbackStateChanged(quint64 request, QMediaPlayer::PlaybackState state);
    void mediaStatusChanged(quint64 request, QMediaPlayer::MediaStatus status);
    void positionChanged(quint64 request, qint64 positionMs);
    void durationChanged(quint64 request, qint64 durationMs);
    void errorOccurred(quint64 request, QMediaPlayer::Error error, const QString &errorString);

private:
    void ensureMedia();
    void releaseMedia();
    void followDefaultOutputDevice();

    quint64 m_serving = 0;
    QMediaDevices *m_devices = nullptr;
    QAudioOutput *m_output = nullptr;
    QMediaPlayer *m_player = nullptr;
};
