#pragma once

#include <cstdint>

namespace Platform {

class MonotonicClock;

// Waiting for another process to end, in place of a process handle and a
// wait on it. A process that does not exist (or no longer exists) counts as
// ended.
enum class ProcessWaitStatus {
    Ended,
    TimedOut,
    OpenFailed, // the process could not be watched; errorCode holds errno
    WaitFailed, // the wait itself failed; errorCode holds errno
};

struct ProcessWaitResult
{
    ProcessWaitStatus status = ProcessWaitStatus::Ended;
    int errorCode = 0;
};

enum class ProcessWaitMethod {
    Automatic, // pidfd where the kernel offers it, else polling
    Polling,   // the fallback, also selectable so that it can be tested
};

struct ProcessWaitTimings
{
    int pollIntervalMs = 50; // step of the polling fallback
};

ProcessWaitResult waitForProcessExit(std::int64_t pid, int timeoutMs,
                                     ProcessWaitMethod method = ProcessWaitMethod::Automatic,
                                     const MonotonicClock *clock = nullptr,
                                     const ProcessWaitTimings &timings = {});

} // namespace Platform
