#pragma once

// A heartbeat on the GUI thread that records the longest gap between two
// beats: a blocking call or a long piece of work on the GUI thread shows as
// a gap as long as the stall. Start it once the object under test exists,
// drive the test through the event loop (QTRY_*, qWait), then check
// longestGapMs() against bound().
//
// A gap leaves out the time the GUI thread stood ready but waited for a CPU
// (the kernel's run-queue time): tests run many at once, and a machine
// busy with other tests is not the program's stall. Work and waits of the
// thread itself, on the CPU or asleep in a call, all count.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace GuiStallDetail {

// A few stacks a process: enough to find a stall, not a flood.
inline std::atomic<int> &reportsLeft()
{
    static std::atomic<int> left { 6 };
    return left;
}

inline void writeStack(int)
{
    void *frames[64];
    const int n = backtrace(frames, 64);
    static const char head[] = "[GuiStallDetector] the GUI thread has been busy for 3/4 of the bound, here:\n";
    (void)!write(STDERR_FILENO, head, sizeof head - 1);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
}

inline qint64 wallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Nanoseconds the thread has spent ready to run but waiting for a CPU; 0
// where the kernel does not say.
inline qint64 runQueueNs(pid_t tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", int(tid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[96] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    unsigned long long onCpu = 0, waiting = 0;
    if (n <= 0 || std::sscanf(text, "%llu %llu", &onCpu, &waiting) != 2)
        return 0;
    return qint64(waiting);
}

} // namespace GuiStallDetail

class GuiStallDetector : public QObject
{
public:
    explicit GuiStallDetector(QObject *parent = nullptr) : QObject(parent)
    {
        Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
        m_beat.setInterval(kBeatMs);
        m_beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_beat, &QTimer::timeout, this, [this] { beat(); });
        void *warm[1];
        backtrace(warm, 1); // loads the unwinder now, not inside the signal
        struct sigaction action {};
        action.sa_handler = GuiStallDetail::writeStack;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGURG, &action, nullptr);
        m_gui = pthread_self();
        m_guiTid = pid_t(::syscall(SYS_gettid));
        m_watch = std::thread([this] { watch(); });
    }
    ~GuiStallDetector() override
    {
        if (active() == this)
            active() = nullptr;
        m_quit = true;
        m_watch.join();
    }

    // The longest pause the GUI thread may take. The sanitizer build runs
    // several times slower, so there the bound only catches real waits.
    static qint64 bound()
    {
#if defined(__SANITIZE_ADDRESS__)
        return 2000;
#else
        return 200;
#endif
    }

    void start()
    {
        reset();
        m_beat.start();
        m_running = true;
        active() = this;
    }
    void stop()
    {
        beat();
        m_running = false;
        m_beat.stop();
        if (active() == this)
            active() = nullptr;
    }

    // The test's own work on the GUI thread (a grab saved to a file, a
    // picture compared) is not the program's: it does not count.
    class Pause
    {
    public:
        Pause() : m_detector(active())
        {
            if (m_detector && m_detector->m_running) {
                m_detector->beat();
                m_detector->m_running = false;
            } else {
                m_detector = nullptr;
            }
        }
        ~Pause()
        {
            if (m_detector) {
                m_detector->mark();
                m_detector->m_running = true;
            }
        }
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        GuiStallDetector *m_detector;
    };
    void reset()
    {
        m_longestNs = 0;
        mark();
    }
    bool isRunning() const { return m_beat.isActive(); }

    // The gap still running counts too: a stall that has not ended yet is
    // as long as it is now.
    qint64 longestGapMs() const
    {
        if (m_lastWallNs == 0)
            return 0;
        return qMax(m_longestNs, m_running ? gapSinceLastBeat() : 0) / 1000000;
    }

private:
    static constexpr int kBeatMs = 10;

    static GuiStallDetector *&active()
    {
        static GuiStallDetector *running = nullptr;
        return running;
    }

    qint64 gapSinceLastBeat() const
    {
        const qint64 wall = GuiStallDetail::wallNs() - m_lastWallNs;
        const qint64 queued = GuiStallDetail::runQueueNs(m_guiTid) - m_lastQueueNs;
        return qMax<qint64>(0, wall - qMax<qint64>(0, queued));
    }

    void mark()
    {
        m_lastQueueNs = GuiStallDetail::runQueueNs(m_guiTid);
        m_lastWallNs = GuiStallDetail::wallNs();
    }

    void beat()
    {
        if (m_lastWallNs != 0 && m_running)
            m_longestNs = qMax(m_longestNs, gapSinceLastBeat());
        mark();
    }

    void watch()
    {
        while (!m_quit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const qint64 last = m_lastWallNs;
            if (!m_running || last == 0)
                continue;
            // Sampled before the bound, while the stall still runs.
            const qint64 gap = GuiStallDetail::wallNs() - last
                - qMax<qint64>(0, GuiStallDetail::runQueueNs(m_guiTid) - m_lastQueueNs);
            if (gap / 1000000 <= bound() * 3 / 4 || m_reportedGap == last)
                continue;
            m_reportedGap = last;
            if (GuiStallDetail::reportsLeft().fetch_sub(1) > 0)
                pthread_kill(m_gui, SIGURG);
        }
    }

    QTimer m_beat;
    qint64 m_longestNs = 0;
    pthread_t m_gui {};
    pid_t m_guiTid = 0;
    std::atomic<qint64> m_lastWallNs { 0 };
    std::atomic<qint64> m_lastQueueNs { 0 };
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_quit { false };
    qint64 m_reportedGap = 0; // watch thread only
    std::thread m_watch;
};
