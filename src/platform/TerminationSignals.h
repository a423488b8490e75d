#pragma once

#include <QObject>

class QSocketNotifier;

namespace Platform {

// SIGTERM, SIGHUP and SIGINT (logout, shutdown, a closing terminal, Ctrl-C)
// turned into a signal on the
// thread that made this object, through a socket pair the handler writes
// to; so the program decides how to end instead of dying mid-work. One at
// a time per process; the default handling comes back when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    bool isActive() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace Platform
