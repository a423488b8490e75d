#pragma once

#include <QString>

class QThread;

// Stops a thread by asking, waiting in bounded rounds and then once more for
// longer; never terminates it. The texts are the owner's log lines; %1 in
// each is filled with the wait number, the number of rounds and the length
// of the last wait.
class BoundedThreadStop
{
public:
    struct Texts
    {
        QString roundTimedOut;  // warning after each timed-out round but the last
        QString roundsExhausted; // critical after the last round
        QString finalWaitFailed; // critical when the extra wait ran out too
    };

    // true when the thread no longer runs.
    static bool stop(QThread *thread, int waitMs, int rounds, const Texts &texts);
};
