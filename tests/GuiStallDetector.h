#pragma once

// A heartbeat on the GUI thread that records the longest gap between two
// beats: a blocking call or a long piece of work on the GUI thread shows as
// a gap as long as the stall. Start it once the object under test exists,
// drive the test through the event loop (QTRY_*, qWait), then check
// longestGapMs() against bound().

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <thread>

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

// When a beat is late past the bound, a watch thread asks the GUI thread
// (by a signal) to write where it is to standard error, so a failing
// test shows the stall's stack and not only its length.
namespace GuiStallDetail {
// A few stacks a process: enough to find the stall, not a flood.
inline std::atomic<int> &reportsLeft()
{
    static std::atomic<int> left { 3 };
    return left;
}
inline void writeStack(int)
{
    void *frames[64];
    const int n = backtrace(frames, 64);
    static const char head[] = "[GuiStallDetector] the GUI thread is stalled here:\n";
    (void)!write(STDERR_FILENO, head, sizeof head - 1);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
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
        m_watch = std::thread([this] { watch(); });
    }
    ~GuiStallDetector() override
    {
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
        m_lastBeatNs = now();
        m_running = true;
    }
    void stop()
    {
        m_running = false;
        beat();
        m_beat.stop();
    }
    void reset()
    {
        m_longest = 0;
        m_clock.start();
        m_lastBeatNs = now();
    }
    bool isRunning() const { return m_beat.isActive(); }

    // The gap still running counts too: a stall that has not ended yet is
    // as long as it is now.
    qint64 longestGapMs() const
    {
        if (!m_clock.isValid())
            return 0;
        return qMax(m_longest, m_clock.elapsed());
    }

private:
    static constexpr int kBeatMs = 10;

    void beat()
    {
        if (m_clock.isValid())
            m_longest = qMax(m_longest, m_clock.elapsed());
        m_clock.start();
        m_lastBeatNs = now();
    }

    static qint64 now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void watch()
    {
        while (!m_quit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const qint64 last = m_lastBeatNs;
            if (!m_running || last == 0)
                continue;
            if ((now() - last) / 1000000 <= bound() || m_reportedGap == last)
                continue;
            m_reportedGap = last;
            if (GuiStallDetail::reportsLeft().fetch_sub(1) > 0)
                pthread_kill(m_gui, SIGURG);
        }
    }

    QTimer m_beat;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    pthread_t m_gui {};
    std::atomic<qint64> m_lastBeatNs { 0 };
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_quit { false };
    qint64 m_reportedGap = 0; // watch thread only
    std::thread m_watch;
};
