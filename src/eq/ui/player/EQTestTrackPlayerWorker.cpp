/*
 * Wraps a media player, its audio output and a device watcher, and relays the player's signals
 * tagged with the number in m_serving. play and stop set that number before touching the player,
 * so what follows is reported under the new request. The output is moved to the system default
 * device at each play and whenever the device list changes.
 */
#include "eq/ui/player/EQTestTrackPlayerWorker.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QThread>

EQTestTrackPlayerWorker::~EQTestTrackPlayerWorker()
{
    releaseMedia();
}

void EQTestTrackPlayerWorker::ensureMedia()
{
    if (m_player)
        return;
    m_output = new QAudioOutput(this);
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(m_output);
    m_output->setVolume(1.0);
    m_output->setMuted(false);
    followDefaultOutputDevice();

    m_devices = new QMediaDevices(this);
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &EQTestTrackPlayerWorker::followDefaultOutputDevice);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) { emit playbackStateChanged(m_serving, state); });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) { emit mediaStatusChanged(m_serving, status); });
    connect(m_player, &QMediaPlayer::positionChanged, this,
            [this](qint64 position) { emit positionChanged(m_serving, position); });
    connect(m_player, &QMediaPlayer::durationChanged, this,
            [this](qint64 duration) { emit durationChanged(m_serving, duration); });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString &text) { emit errorOccurred(m_serving, error, text); });
}

void EQTestTrackPlayerWorker::followDefaultOutputDevice()
{
    if (!m_output)
        return;
    // An unchanged device is left alone, and a null one, meaning no output is present, keeps the
    // last setting.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isNull() && device != m_output->device())
        m_output->setDevice(device);
}

void EQTestTrackPlayerWorker::play(quint64 request, const QUrl &source)
{
    ensureMedia(); // may wait long on a stalled server
    m_serving = request;
    // Clearing first makes the next setSource a real change even when the same URL is played
    // twice.
    m_player->setSource(QUrl());
    followDefaultOutputDevice();
    m_player->setSource(source);
    m_player->play();
}

void EQTestTrackPlayerWorker::stop(quint64 request)
{
    // The number is taken even before the first play, when there is no player to stop.
    m_serving = request;
    if (!m_player)
        return;
    m_player->stop();
    m_player->setSource(QUrl());
}

void EQTestTrackPlayerWorker::seek(quint64 request, qint64 positionMs)
{
    // A seek meant for an earlier track is dropped; it never changes m_serving.
    if (m_player && request == m_serving)
        m_player->setPosition(positionMs);
}

void EQTestTrackPlayerWorker::shutdown()
{
    releaseMedia();
    QThread::currentThread()->quit();
}

void EQTestTrackPlayerWorker::releaseMedia()
{
    if (m_player) {
        m_player->stop();
        // Cut before the deletes, so tearing the player down sends no reports.
        m_player->disconnect(this);
    }
    delete m_player;
    delete m_output;
    delete m_devices;
    // Null pointers make a second call harmless, as when the destructor follows shutdown.
    m_player = nullptr;
    m_output = nullptr;
    m_devices = nullptr;
}
