#pragma once

#include "readyprocess/ReadyProcess.h"

#include <QString>
#include <QTemporaryDir>

namespace SimLogin {

// A message bus (dbus-daemon) of one test alone, standing in for the system
// bus. Its address comes back from the daemon itself; it dies with the test,
// and stop() ends it by the pid it started.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();

    static bool installed();
    bool start();
    void stop();

    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    SimProcess::ReadyProcess m_daemon;
    QString m_address;
};

} // namespace SimLogin
