#pragma once

// The process's resident size (/proc/self/statm), and the highest one seen
// while a PeakMemory lives: how much a transfer held at its worst.

#include <QFile>
#include <QList>
#include <QObject>
#include <QTimer>

#include <unistd.h>

inline qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

class PeakMemory
{
public:
    PeakMemory()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_peak = qMax(m_peak, residentBytes()); });
        m_timer.start();
    }
    qint64 growth() const { return qMax(m_peak, residentBytes()) - m_start; }

private:
    QTimer m_timer;
    qint64 m_start = residentBytes();
    qint64 m_peak = m_start;
};
