#pragma once

namespace Corant {

// Every time-out and polling limit of the library in one place. Executors
// copy the process-wide record when they are created; tests shorten it.
struct Timings
{
    int writeTimeoutMs = 2000;          // a task's wait for its send
    int replyTimeoutMs = 10000;         // update replies, connect, disconnect, handshake, block requests
    int linkReplyTimeoutMs = 1000;      // client list, marking, mode query
    int reportWriteTimeoutMs = 2000;    // one 65-byte report on the interface
    int ioIdleWaitMs = 1000;            // longest sleep of an idle I/O thread between checks
    int switchModeDelayMs = 200;        // pause before the switch-mode command
    int leavePollCount = 8;             // list polls while a headset leaves
    int reconnectPollIntervalMs = 500;  // pause before each list poll while a headset comes back
    int reconnectPollRounds = 160;
};

Timings defaultTimings();
void setDefaultTimings(const Timings &timings);

} // namespace Corant
