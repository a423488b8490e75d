/*
 * Waits until a process has ended or a time-out has passed. The automatic method opens a pidfd,
 * which stays tied to that one process and becomes readable when it ends. Where the kernel lacks
 * the call or forbids it, and for other methods, the pid is probed at intervals instead. Both ways
 * measure the deadline on the given clock.
 */
#include "platform/ProcessWait.h"

#include "platform/MonotonicClock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace Platform {

namespace {

// A zombie has ended; kill(pid, 0) still finds it until its parent reaps it.
bool isZombie(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *f = std::fopen(path, "re");
    // The process can vanish between kill() and this open; the next round's kill() then reports
    // ESRCH.
    if (!f)
        return false;
    char buf[512];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The state follows the last ')' because the command name may hold one.
    const char *close = std::strrchr(buf, ')');
    return close && close[1] == ' ' && close[2] == 'Z';
}

bool processGone(pid_t pid)
{
    // Signal 0 delivers nothing and just tests whether the pid can be signalled.
    if (::kill(pid, 0) == 0)
        return isZombie(pid);
    return errno == ESRCH; // EPERM: it exists but belongs to someone else
}

ProcessWaitResult waitByPolling(pid_t pid, int timeoutMs, const MonotonicClock &clock,
                                const ProcessWaitTimings &timings)
{
    const std::int64_t deadline = clock.nowMs() + std::max(timeoutMs, 0);
    for (;;) {
        // Probed before the deadline is looked at, so even a time-out of 0 or less finds a process
        // that is already gone.
        if (processGone(pid))
            return {ProcessWaitStatus::Ended, 0};
        const std::int64_t left = deadline - clock.nowMs();
        if (left <= 0)
            return {ProcessWaitStatus::TimedOut, 0};
        // Sleeps no longer than the time left: with 30 ms left and an interval of 100, it sleeps
        // 30. An interval of 0 becomes 1 ms, which avoids a busy loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(
            std::min<std::int64_t>(left, std::max(timings.pollIntervalMs, 1))));
    }
}

ProcessWaitResult waitOnPidfd(int fd, int timeoutMs, const MonotonicClock &clock)
{
    const std::int64_t deadline = clock.nowMs() + std::max(timeoutMs, 0);
    for (;;) {
        const std::int64_t left = std::max<std::int64_t>(deadline - clock.nowMs(), 0);
        pollfd p{fd, POLLIN, 0};
        // The time left is worked out anew each round, so a signal that interrupts poll() does not
        // lengthen the wait.
        const int r = ::poll(&p, 1, int(std::min<std::int64_t>(left, INT_MAX)));
        if (r > 0)
            return {ProcessWaitStatus::Ended, 0};
        // poll() waits in real time, but the deadline belongs to the given clock, so the wait
        // times out only once that clock agrees.
        if (r == 0) {
            if (deadline - clock.nowMs() <= 0)
                return {ProcessWaitStatus::TimedOut, 0};
            continue;
        }
        if (errno == EINTR)
            continue;
        return {ProcessWaitStatus::WaitFailed, errno};
    }
}

} // namespace

ProcessWaitResult waitForProcessExit(std::int64_t pid, int timeoutMs, ProcessWaitMethod method,
                                     const MonotonicClock *clock, const ProcessWaitTimings &timings)
{
    // Pids of 0 and below are turned away next, because kill() would take them as process groups.
    const MonotonicClock &c = clock ? *clock : MonotonicClock::system();
    // No pid_t can be that large, so no such process exists.
    if (pid <= 0 || pid > std::int64_t(INT_MAX))
        return {ProcessWaitStatus::Ended, 0};
    const pid_t p = pid_t(pid);

    if (method == ProcessWaitMethod::Automatic) {
#ifdef SYS_pidfd_open
        const int fd = int(::syscall(SYS_pidfd_open, p, 0));
        if (fd >= 0) {
            const ProcessWaitResult r = waitOnPidfd(fd, timeoutMs, c);
            ::close(fd);
            return r;
        }
        // No such process at the time of opening means it has already ended.
        if (errno == ESRCH)
            return {ProcessWaitStatus::Ended, 0};
        // ENOSYS and EPERM fall through to polling; other errors, such as running out of
        // descriptors, are reported.
        if (errno != ENOSYS && errno != EPERM)
            return {ProcessWaitStatus::OpenFailed, errno};
#endif
    }
    return waitByPolling(p, timeoutMs, c, timings);
}

} // namespace Platform
