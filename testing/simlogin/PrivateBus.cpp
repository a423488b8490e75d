/*
 * Runs a private dbus-daemon from a configuration written into a temporary directory. start()
 * writes the file, launches the daemon and keeps the address it reports; an empty address means
 * failure. The same directory holds the bus socket.
 */
#include "simlogin/PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace SimLogin {

namespace {

// %1 becomes the temporary directory, so the socket lies there too. The policy lets any client own
// any name, including those normally reserved on the system bus.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateBus::PrivateBus()
    : m_dir(QDir::tempPath() + QStringLiteral("/kavro-bus-XXXXXX"))
{
}

// The daemon is stopped here, before the member m_dir removes its directory.
PrivateBus::~PrivateBus() { stop(); }

bool PrivateBus::installed() { return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(); }

bool PrivateBus::start()
{
    if (!m_dir.isValid() || !installed())
        return false;
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    // Flush before the launch, since the daemon reads this file as it starts.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QString::fromLatin1(kBusConfig).arg(m_dir.path()).toUtf8()) < 0 || !file.flush())
        return false;
    file.close();

    m_address = m_daemon.start({QStringLiteral("dbus-daemon"),
                                {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork")},
                                QStringLiteral("--print-address"),
                                {},
                                {}});
    return !m_address.isEmpty();
}

void PrivateBus::stop() { m_daemon.stop(); }

} // namespace SimLogin
