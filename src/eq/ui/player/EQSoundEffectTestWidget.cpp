/*
 * Turns clicks on track icons into playback of sounds bundled as Qt resources. A start passes the
 * guard and is reported, then withTrackCopy() makes sure a cache file holds the sound's bytes, and
 * its callback plays that file. Since the copy may finish later, each request takes a number from
 * m_copyRequest, and stopPlayback() raises it so that a late copy starts nothing. The end of a
 * track, a playback error and hiding the widget all lead to stopPlayback() too. Mode 2 draws its
 * icon from m_playing, the other modes from m_currentTrack and m_hovered.
 */
#include "eq/ui/player/EQSoundEffectTestWidget.h"

#include "eq/ui/player/EQTestTrackPlayer.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "platform/FileWriteQueue.h"
#include "platform/BoundedFileReader.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

struct TrackEntry
{
    const char *icon;
    const char *hoverIcon;
    const char *sound; // null: no recording
};

// Indexed by row. Track numbers are the row plus one, so the game entry in row 1 is track 2, and 0
// is left to mean that no track is current.
const TrackEntry kTracks[3] = {
    {":/images/music.png", ":/images/hoverMusic.png", nullptr},
    {":/images/game.png", ":/images/hoverGame.png", ":/audio/game.wav"},
    {":/images/movie.png", ":/images/hoverMovie.png", ":/audio/movie.wav"},
};

// The same recording as row 1 of kTracks; mode 2 uses this path and does not read the table.
const QString kGameTrack = QStringLiteral(":/audio/game.wav");

QString captionStyle(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("font-family: 'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif;font-style: normal;"
                              "font-weight: 400;font-size: 10px;color: #999999;");
    case 2:
        return QStringLiteral("font-family: 'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif;font-style: normal;"
                              "font-size: %1px;font-weight: 400;color: #FFFFFF;background: transparent; border: none;")
            .arg(12);
    default:
        return QStringLiteral("font-family: 'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif;font-size: 10px;"
                              "font-weight: 500;color: #999999;");
    }
}

// `pixels` counts device pixels. Tagging the result with the ratio afterwards gives the size on
// screen: 80 pixels at a ratio of 2 show as 40. An image that fails to load comes back null.
QPixmap scaledIcon(const QString &path, int pixels, double ratio)
{
    QPixmap pm(path);
    if (pm.isNull())
        return pm;
    pm = pm.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pm.setDevicePixelRatio(ratio);
    return pm;
}

// Whether `path` already holds exactly `content`.
bool holdsContent(const QString &path, const QByteArray &content)
{
    // A read that fails, as for a file that does not exist yet, counts as different content and so
    // leads to a fresh copy.
    const Platform::BoundedFileReader::Result held = Platform::BoundedFileReader(content.size()).read(path);
    return held.ok() && held.bytes == content;
}

} // namespace

EQSoundEffectTestWidget::EQSoundEffectTestWidget(QWidget *parent, int mode)
    : QWidget(parent)
    , m_mode(mode)
{
    buildUi();
}

EQSoundEffectTestWidget::~EQSoundEffectTestWidget() = default;

EQTestTrackPlayer *EQSoundEffectTestWidget::player()
{
    ensurePlayer();
    return m_player;
}

// The media back end costs tens of milliseconds and megabytes per player at
// start-up, and most sessions never play a track: build it at first use.
void EQSoundEffectTestWidget::ensurePlayer()
{
    if (m_player)
        return;
    // Owned by this widget as its parent. The signals are connected before the player is handed
    // out, so the reports of the very first play are received as well.
    m_player = new EQTestTrackPlayer(this);
    connect(m_player, &EQTestTrackPlayer::mediaStatusChanged, this,
            &EQSoundEffectTestWidget::onPlayerMediaStatusChanged);
    connect(m_player, &EQTestTrackPlayer::playbackStateChanged, this,
            &EQSoundEffectTestWidget::onPlayerPlaybackStateChanged);
    connect(m_player, &EQTestTrackPlayer::errorOccurred, this, &EQSoundEffectTestWidget::onPlayerErrorOccurred);
}

void EQSoundEffectTestWidget::buildUi()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_mode == 1)
        layout->addStretch();
    m_caption = new QLabel(tr("音效测试"), this);
    m_caption->setStyleSheet(captionStyle(m_mode));
    layout->addWidget(m_caption);
    layout->addSpacing(m_mode == 2 ? 4 : (m_mode == 1 ? 14 : 13));

    // The icons must be loaded before the loop below, which puts them on the labels.
    loadIcons();
    const int iconSize = m_mode == 2 ? 36 : 40;
    const int rows = m_mode == 2 ? 1 : 3;
    for (int row = 0; row < rows; ++row) {
        auto *label = new CustomClickableLabel(this, true);
        label->setCursor(Qt::PointingHandCursor);
        label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        label->setFixedSize(iconSize, iconSize);
        label->setScaledContents(false);
        label->setAlignment(Qt::AlignCenter);
        // Stored before showStateIcon() runs, because that method finds the label through this
        // array and does nothing while the slot is null.
        m_trackLabels[row] = label;
        layout->addWidget(label);
        if (m_mode == 2) {
            showStateIcon();
            connect(label, &CustomClickableLabel::clicked, this, &EQSoundEffectTestWidget::toggleGameTrack);
        } else {
            label->setPixmap(m_trackIcons[row]);
            connect(label, &CustomClickableLabel::hovered, this, [this, row](bool inside) {
                m_hovered[row] = inside;
                updateTrackIcon(row);
            });
            connect(label, &CustomClickableLabel::clicked, this, [this, row] { playTrack(row); });
        }
    }
}

void EQSoundEffectTestWidget::loadIcons()
{
    QWidget *top = window();
    // A top-level widget has no window handle until its native window is created, and this may run
    // from the constructor before that; the widget's own ratio stands in then.
    const double dpr = top->windowHandle() ? top->windowHandle()->devicePixelRatio() : top->devicePixelRatioF();
    const double ratio = std::clamp(dpr, 1.0, 4.0);
    if (m_mode == 2) {
        const int limit = 36;
        auto load = [&](const char *path) {
            QPixmap pm(QString::fromLatin1(path));
            if (pm.isNull())
                return pm;
            // Dividing by the pixmap's own ratio gives its logical size: 72 pixels at a ratio of 2
            // count as 36, which is within the limit, so the image is kept as loaded. The lower
            // bound of 1 covers tiny images that would round to 0.
            const int w = std::max(1, int(std::lround(pm.width() / pm.devicePixelRatio())));
            const int h = std::max(1, int(std::lround(pm.height() / pm.devicePixelRatio())));
            if (w > limit || h > limit) {
                // The limit is in logical pixels and is scaled up for the screen: at a ratio of
                // 1.5 the box is 54 device pixels, shown as 36.
                const int px = int(std::lround(limit * ratio));
                pm = pm.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                pm.setDevicePixelRatio(ratio);
            }
            return pm;
        };
        m_playingStateIcon = load(":/svgs/play.svg");
        m_idleStateIcon = load(":/svgs/pause.svg");
        return;
    }
    // The icons fill the 40-pixel labels of these modes; at a ratio of 1.5 that takes 60 device
    // pixels.
    const int pixels = std::max(int(std::lround(40 * ratio)), 1);
    m_playingIcon = scaledIcon(QStringLiteral(":/images/testplay.png"), pixels, ratio);
    for (int k = 0; k < 3; ++k) {
        m_trackIcons[k] = scaledIcon(QString::fromLatin1(kTracks[k].icon), pixels, ratio);
        m_hoverIcons[k] = scaledIcon(QString::fromLatin1(kTracks[k].hoverIcon), pixels, ratio);
    }
}

void EQSoundEffectTestWidget::setPlayGuard(PlayGuard guard)
{
    m_playGuard = std::move(guard);
}

CustomClickableLabel *EQSoundEffectTestWidget::trackLabel(int row) const
{
    // Also null for rows 1 and 2 in mode 2, where only the first label is created.
    return row >= 0 && row < 3 ? m_trackLabels[row] : nullptr;
}

void EQSoundEffectTestWidget::playTrack(int row)
{
    const int track = row + 1;
    const char *sound = kTracks[row].sound;
    // A click on the track that is playing stops it without asking the guard. While its copy is
    // still being written the player is not running, so a click then takes the start path below
    // with a new request.
    if (sound && track == m_currentTrack && m_player && m_player->playbackState() != QMediaPlayer::StoppedState) {
        stopPlayback();
        emit testTrackClicked(track);
        return;
    }
    if (m_playGuard && !m_playGuard(track))
        return;
    emit testTrackClicked(track);
    // A row without a recording reports its click but leaves a track that is already playing
    // alone.
    if (!sound)
        return;
    // Must come before m_currentTrack is set, since it resets that field to 0 and puts the icons
    // back.
    stopPlayback();
    m_currentTrack = track;
    // The callback may run inside this call, when the cached copy is already right or cannot be
    // made, or later from the write queue. Refreshing the icons in it covers both; until it runs,
    // the row does not yet show the playing icon.
    withTrackCopy(QString::fromLatin1(sound), [this](const QString &file) {
        if (file.isEmpty())
            m_currentTrack = 0;
        else
            startFile(file);
        for (int r = 0; r < 3; ++r)
            updateTrackIcon(r);
    });
}

void EQSoundEffectTestWidget::toggleGameTrack()
{
    // m_playing is set as soon as a start is accepted, so a second click during the copy lands
    // here and cancels it.
    if (m_playing) {
        stopPlayback();
        emit testTrackClicked(2);
        return;
    }
    if (m_playGuard && !m_playGuard(2))
        return;
    emit testTrackClicked(2);
    m_currentTrack = 2;
    // Shown at once instead of after the copy; the callback takes it back when no file could be
    // made.
    m_playing = true;
    showStateIcon();
    withTrackCopy(kGameTrack, [this](const QString &file) {
        if (file.isEmpty()) {
            m_currentTrack = 0;
            m_playing = false;
            showStateIcon();
            return;
        }
        startFile(file);
    });
}

void EQSoundEffectTestWidget::startFile(const QString &file)
{
    ensurePlayer();
    m_player->play(QUrl::fromLocalFile(file));
}

void EQSoundEffectTestWidget::stopPlayback()
{
    // There is no player before the first start. When there is one, stop() reports its state
    // change within this call, but only if the state did change, so the fields are reset here in
    // either case.
    if (m_player)
        m_player->stop();
    m_currentTrack = 0;
    m_playing = false;
    ++m_copyRequest; // a copy still being written starts nothing
    if (m_mode == 2) {
        showStateIcon();
    } else {
        for (int r = 0; r < 3; ++r)
            updateTrackIcon(r);
    }
}

void EQSoundEffectTestWidget::showStateIcon()
{
    CustomClickableLabel *label = m_trackLabels[0];
    if (!label)
        return;
    const QPixmap &pm = m_playing ? m_playingStateIcon : m_idleStateIcon;
    // An icon that failed to load leaves the previous picture in place.
    if (!pm.isNull())
        label->setPixmap(pm);
}

void EQSoundEffectTestWidget::updateTrackIcon(int row)
{
    if (m_mode == 2) {
        showStateIcon();
        return;
    }
    CustomClickableLabel *label = m_trackLabels[row];
    if (!label)
        return;
    // The playing icon wins over the hover icon, and that one over the plain icon. A playing or
    // hover image that failed to load falls through to the next choice.
    if (row + 1 == m_currentTrack && !m_playingIcon.isNull())
        label->setPixmap(m_playingIcon);
    else if (m_hovered[row] && !m_hoverIcons[row].isNull())
        label->setPixmap(m_hoverIcons[row]);
    else
        label->setPixmap(m_trackIcons[row]);
}

QString EQSoundEffectTestWidget::cacheFolder()
{
    // Without a cache location the copies go to the system's temporary folder.
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("eq_test_audio"));
}

void EQSoundEffectTestWidget::withTrackCopy(const QString &resourcePath, std::function<void(const QString &)> ready)
{
    // Taken before any early return, so each call makes the copies asked for earlier stale, even
    // when this one finds its file ready or fails.
    const quint64 request = ++m_copyRequest;
    QFile resource(resourcePath);
    const QString folder = cacheFolder();
    if (!resource.open(QIODevice::ReadOnly) || !QDir().mkpath(folder)) {
        ready(QString());
        return;
    }
    const QByteArray content = resource.readAll();
    // Only the file name is kept, so ":/audio/game.wav" becomes game.wav in the folder. Two
    // resources with the same file name would share one copy.
    const QString target = QDir(folder).filePath(QFileInfo(resourcePath).fileName());
    // A copy of the same size but other bytes (an older track, a damaged
    // file) must not be played in place of this one.
    if (holdsContent(target, content)) {
        ready(target);
        return;
    }
    // The copy is finished also when the widget is gone by then.
    const QPointer<EQSoundEffectTestWidget> self(this);
    Platform::FileWriteQueue::shared().write(target, content, nullptr, [self, request, target, ready](const Platform::FileWriteQueue::Result &written) {
        if (!written)
            qWarning() << "[EQSoundEffectTestWidget]" << written.error;
        else
            // The owner must be able to replace it next time, whatever
            // permissions an earlier copy had.
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther);
        // `self` is tested first because the current number lives in the widget. If this copy was
        // request 3 and a stop raised the number to 4, the file stays in the cache but `ready` is
        // not called.
        if (self && request == self->m_copyRequest)
            ready(written ? target : QString());
    });
}

void EQSoundEffectTestWidget::onPlayerMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    // Clears the current track as well, so the icon goes back and the next click starts the track
    // again.
    if (status == QMediaPlayer::EndOfMedia)
        stopPlayback();
}

void EQSoundEffectTestWidget::onPlayerPlaybackStateChanged(QMediaPlayer::PlaybackState state)
{
    // The three-icon modes follow m_currentTrack and need no update from the player's state.
    if (m_mode != 2)
        return;
    // Any state other than playing, paused included, shows the idle icon.
    m_playing = state == QMediaPlayer::PlayingState;
    showStateIcon();
}

void EQSoundEffectTestWidget::onPlayerErrorOccurred(QMediaPlayer::Error, const QString &errorString)
{
    qWarning() << "[EQSoundEffectTest] playback failed:" << errorString;
    // A failed track is treated as stopped, so its icon does not go on showing it as playing.
    stopPlayback();
}

bool EQSoundEffectTestWidget::event(QEvent *event)
{
    // This cancels a copy still being written too, so no track starts to sound after the widget
    // was hidden.
    if (event->type() == QEvent::Hide || event->type() == QEvent::HideToParent)
        stopPlayback();
    return QWidget::event(event);
}

void EQSoundEffectTestWidget::changeEvent(QEvent *event)
{
    // The caption is the only translated text here; it was translated once when built and has to
    // be fetched again.
    if (event->type() == QEvent::LanguageChange)
        m_caption->setText(tr("音效测试"));
    QWidget::changeEvent(event);
}
