/*
 * Plays media through a worker on a separate thread while keeping a copy of its state for the
 * caller, so play() and stop() return without waiting. Both raise m_request, queue the call to the
 * worker and update the shown state at once. The worker's reports carry the number of their
 * request, and one that differs from the current number is ignored. The destructor gives the
 * thread a short time to end; a slower one goes to a list outside the object, to be deleted once
 * it has finished.
 */
#include "eq/ui/player/EQTestTrackPlayer.h"

#include "eq/ui/player/EQTestTrackPlayerWorker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QThread>

#include <utility>

namespace {

// Worker threads that outlived their player, held by a stalled server.
QList<QThread *> &strayThreads()
{
    static QList<QThread *> threads;
    return threads;
}

void reapStrayThread(QThread *thread)
{
    // The queued finished signal and the direct check in leaveToEndAlone() can both arrive here
    // for one thread. Whoever removes it from the list deletes it; the other finds nothing.
    if (!strayThreads().removeOne(thread))
        return;
    // finished is emitted shortly before the thread has really ended, and deleting a QThread that
    // still runs is fatal, hence the wait.
    thread->wait();
    delete thread;
}

// At exit the strays get one bounded chance together to end before they
// are deleted; one still held is left to the process's end.
void reapStrayThreadsAtExit()
{
    const QDeadlineTimer deadline(1000);
    // Emptying the list first means reapStrayThread() no longer finds these threads and cannot
    // delete one a second time.
    const QList<QThread *> threads = std::exchange(strayThreads(), {});
    for (QThread *thread : threads) {
        // The deadline is shared: if the first thread takes 700 ms, about 300 ms remain for all
        // the others.
        if (thread->wait(deadline))
            delete thread;
    }
}

void leaveToEndAlone(QThread *thread)
{
    static bool routineAdded = false;
    if (!routineAdded) {
        qAddPostRoutine(reapStrayThreadsAtExit);
        routineAdded = true;
    }
    strayThreads().append(thread);
    // With the application object as receiver the handler runs on that object's thread; the ending
    // thread could not wait for itself.
    QObject::connect(thread, &QThread::finished, QCoreApplication::instance(), [thread] { reapStrayThread(thread); },
                     Qt::QueuedConnection);
    // The thread may have finished after the destructor's wait ran out but before the connection
    // was made, and that signal would be missed. Checking after connecting closes the gap.
    if (thread->isFinished())
        reapStrayThread(thread);
}

} // namespace

EQTestTrackPlayer::EQTestTrackPlayer(QObject *parent)
    : QObject(parent)
{
    // Has no parent because it may have to outlive this object; the destructor decides who deletes
    // it.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("test track player"));
    m_worker = new EQTestTrackPlayerWorker;
    m_worker->moveToThread(m_thread);
    // The worker is deleted on its own thread as that ends, so nothing here deletes it.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Reports cross threads and arrive queued, so one can be under way while a new request is
    // made. If a play was request 1 and a stop makes it 2, a late playing state for 1 fails this
    // test. The other connections follow the same rule.
    connect(m_worker, &EQTestTrackPlayerWorker::playbackStateChanged, this,
            [this](quint64 request, QMediaPlayer::PlaybackState state) {
                if (request == m_request)
                    applyState(state);
            });
    connect(m_worker, &EQTestTrackPlayerWorker::mediaStatusChanged, this,
            [this](quint64 request, QMediaPlayer::MediaStatus status) {
                if (request == m_request)
                    applyStatus(status);
            });
    connect(m_worker, &EQTestTrackPlayerWorker::positionChanged, this, [this](quint64 request, qint64 position) {
        if (request == m_request)
            applyPosition(position);
    });
    connect(m_worker, &EQTestTrackPlayerWorker::durationChanged, this, [this](quint64 request, qint64 duration) {
        if (request == m_request)
            applyDuration(duration);
    });
    connect(m_worker, &EQTestTrackPlayerWorker::errorOccurred, this,
            [this](quint64 request, QMediaPlayer::Error error, const QString &text) {
                if (request == m_request)
                    emit errorOccurred(error, text);
            });
    m_thread->start();
}

EQTestTrackPlayer::~EQTestTrackPlayer()
{
    EQTestTrackPlayerWorker *worker = m_worker;
    // Queued behind earlier calls, and run on the worker's thread. The lambda holds the worker and
    // not `this`, since it may run after this object is gone. Nothing here calls quit(), so the
    // thread's end rests on shutdown().
    QMetaObject::invokeMethod(worker, [worker] { worker->shutdown(); }, Qt::QueuedConnection);
    if (m_thread->wait(kShutdownWaitMs)) {
        delete m_thread;
        return;
    }
    leaveToEndAlone(m_thread);
}

quint64 EQTestTrackPlayer::nextRequest()
{
    return ++m_request;
}

void EQTestTrackPlayer::play(const QUrl &source)
{
    const quint64 request = nextRequest();
    EQTestTrackPlayerWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, request, source] { worker->play(request, source); },
                              Qt::QueuedConnection);
    // Replacing a running track therefore shows stopped first and then playing, so listeners see a
    // new start even when the same source is played again.
    resetMedia(source);
    // As a player shows a play at once; an error from the worker ends it.
    applyState(QMediaPlayer::PlayingState);
}

void EQTestTrackPlayer::stop()
{
    const quint64 request = nextRequest();
    EQTestTrackPlayerWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, request] { worker->stop(request); }, Qt::QueuedConnection);
    resetMedia(QUrl());
}

void EQTestTrackPlayer::setPosition(qint64 positionMs)
{
    // A seek belongs to the current play and keeps its number; a new one would make the reports of
    // that play be ignored. The position shown changes only when the worker reports it.
    const quint64 request = m_request;
    EQTestTrackPlayerWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, request, positionMs] { worker->seek(request, positionMs); },
                              Qt::QueuedConnection);
}

// What a player shows the moment its source is replaced: stopped, at the
// start, length unknown.
void EQTestTrackPlayer::resetMedia(const QUrl &source)
{
    // Set before the signals below, so a slot that calls source() gets the new one.
    m_source = source;
    applyPosition(0);
    applyDuration(0);
    applyState(QMediaPlayer::StoppedState);
    applyStatus(source.isEmpty() ? QMediaPlayer::NoMedia : QMediaPlayer::LoadingMedia);
}

void EQTestTrackPlayer::applyState(QMediaPlayer::PlaybackState state)
{
    // play() has already shown the playing state, so the worker's own report of it emits nothing
    // more.
    if (state == m_state)
        return;
    m_state = state;
    emit playbackStateChanged(state);
}

void EQTestTrackPlayer::applyStatus(QMediaPlayer::MediaStatus status)
{
    // Each play first resets the status to loading, so reaching the end counts as a change again
    // on a replay.
    if (status == m_status)
        return;
    m_status = status;
    emit mediaStatusChanged(status);
}

void EQTestTrackPlayer::applyPosition(qint64 positionMs)
{
    if (positionMs == m_position)
        return;
    m_position = positionMs;
    emit positionChanged(positionMs);
}

void EQTestTrackPlayer::applyDuration(qint64 durationMs)
{
    // The reset to 0 makes the length count as new on each play, even when the same track is
    // repeated.
    if (durationMs == m_duration)
        return;
    m_duration = durationMs;
    emit durationChanged(durationMs);
}
