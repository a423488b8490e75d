#pragma once

#include "readyprocess/ReadyProcess.h"

#include <QString>
#include <QTemporaryDir>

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
    // Runs a server with the home and runtime folder of this desktop.
    QString launch(SimProcess::ReadyProcess &server, const QString &program, const QStringList &argsBeforeFd,
                   const QString &fdOption);
    bool fail(const QString &why);

    QTemporaryDir m_dir;
    SimProcess::ReadyProcess m_xvfb;
    SimProcess::ReadyProcess m_bus;
    QString m_display;
    QString m_busAddress;
    QString m_failure;
};

} // namespace SimTray
