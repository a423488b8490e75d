#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace SimTray {

// An X display (Xvfb) and a session bus (dbus-daemon) of one test alone,
// started before the application object so that Qt's xcb platform and its
// tray code use them and nothing of the user's desktop. The display number
// and the bus address come back from the servers themselves, so parallel
// tests never race for them. Both die with the test, and stop() ends them
// by the pids it started.
class PrivateDesktop
{
public:
    PrivateDesktop();
    ~PrivateDesktop();

    static bool installed();

    // Starts both servers and points DISPLAY, DBUS_SESSION_BUS_ADDRESS and
    // QT_QPA_PLATFORM (xcb) of this process at them.
    bool start();
    void stop();

    QString display() const { return m_display; }
    QString busAddress() const { return m_busAddress; }
    QString failure() const { return m_failure; }

private:
    // Runs the program with `fdArgument` naming a pipe it writes one line
    // to when ready; returns that line (empty on failure).
    QString launch(pid_t &pid, const char *program, const QStringList &argsBeforeFd, const QString &fdOption,
                   const QStringList &argsAfterFd);
    bool fail(const QString &why);

    QTemporaryDir m_dir;
    pid_t m_xvfb = -1;
    pid_t m_bus = -1;
    QString m_display;
    QString m_busAddress;
    QString m_failure;
};

} // namespace SimTray
