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

class GuiStallDetector : public QObject
{
public:
    explicit GuiStallDetector(QObject *parent = nullptr) : QObject(parent)
    {
        Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
        m_beat.setInterval(kBeatMs);
        m_beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_beat, &QTimer::timeout, this, [this] { beat(); });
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
    }
    void stop()
    {
        beat();
        m_beat.stop();
    }
    void reset()
    {
        m_longest = 0;
        m_clock.start();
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
    }

    QTimer m_beat;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};
