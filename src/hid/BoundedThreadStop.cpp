/*
 * Asks a thread to end and reports whether it did; on false the thread still runs, so its object
 * must not be deleted.
 */
#include "hid/BoundedThreadStop.h"

#include <QDebug>
#include <QThread>

bool BoundedThreadStop::stop(QThread *thread, int waitMs, int rounds, const Texts &texts)
{
    if (!thread || !thread->isRunning())
        return true;
    // The interruption flag reaches a loop that polls it, quit() an event loop.
    thread->requestInterruption();
    thread->quit();
    const int totalRounds = qMax(rounds, 1);
    const int roundMs = qMax(waitMs, 0);
    for (int round = 1; round <= totalRounds; ++round) {
        if (thread->wait(QDeadlineTimer(roundMs)))
            return true;
        if (round < totalRounds)
            qWarning().noquote() << texts.roundTimedOut.arg(round);
    }
    qCritical().noquote() << texts.roundsExhausted.arg(totalRounds);
    // Twice a round but at least one second: 300 gives 1000, 800 gives 1600.
    const int finalMs = qMax(2 * roundMs, 1000);
    if (thread->wait(QDeadlineTimer(finalMs)))
        return true;
    qCritical().noquote() << texts.finalWaitFailed.arg(finalMs);
    return false;
}
