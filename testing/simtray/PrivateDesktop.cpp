/*
 * Starts a private X server and session bus, then points this process's environment at them.
 * start() runs the servers one after the other, and each reports its display number or bus address
 * through launch(). The environment changes only once both have answered, so a failed start leaves
 * it as it was. stop() ends the servers but does not restore the variables.
 */
#include "simtray/PrivateDesktop.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

namespace SimTray {

namespace {

// A session bus that activates nothing: only what the test starts is on it.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateDesktop::PrivateDesktop()
    : m_dir(QDir::tempPath() + QStringLiteral("/kavro-desktop-XXXXXX"))
{
}

PrivateDesktop::~PrivateDesktop() { stop(); }

bool PrivateDesktop::installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

bool PrivateDesktop::start()
{
    if (!m_dir.isValid() || !installed())
        return fail(QStringLiteral("Xvfb or dbus-daemon is missing"));
    // With -displayfd the server picks a free display number itself and writes it out, so "7"
    // becomes ":7" below.
    const QString number = launch(m_xvfb, QStringLiteral("Xvfb"),
                                  {QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                   QStringLiteral("0"), QStringLiteral("1920x1080x24")},
                                  QStringLiteral("-displayfd"));
    if (number.isEmpty())
        return fail(QStringLiteral("Xvfb did not start"));
    m_display = QLatin1Char(':') + number;

    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    // The flush matters because dbus-daemon opens the file by its path and would otherwise miss
    // text still in the buffer.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QString::fromLatin1(kBusConfig).arg(m_dir.path()).toUtf8()) < 0 || !file.flush())
        return fail(QStringLiteral("cannot write the bus configuration"));
    file.close();
    // --nofork keeps the daemon in the process that was started, so stop() ends the bus itself and
    // not just a parent that has already exited.
    m_busAddress = launch(m_bus, QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--config-file=%1").arg(config), QStringLiteral("--nofork")},
                          QStringLiteral("--print-address"));
    if (m_busAddress.isEmpty())
        return fail(QStringLiteral("dbus-daemon did not start"));

    qputenv("DISPLAY", m_display.toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // With these left set, a toolkit could still find the user's Wayland session or offer the
    // user's X cookie file.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XAUTHORITY");
    return true;
}

void PrivateDesktop::stop()
{
    m_bus.stop();
    m_xvfb.stop();
}

QString PrivateDesktop::launch(SimProcess::ReadyProcess &server, const QString &program,
                               const QStringList &argsBeforeFd, const QString &fdOption)
{
    // Both folders point into the temporary directory, which keeps the servers' files out of the
    // user's home.
    const QByteArray home = m_dir.path().toLocal8Bit();
    return server.start({program, argsBeforeFd, fdOption, {}, {{"HOME", home}, {"XDG_RUNTIME_DIR", home}}});
}

bool PrivateDesktop::fail(const QString &why)
{
    // Ends whatever was already started, such as Xvfb when the bus fails, and returns false so
    // that callers can return it directly.
    m_failure = why;
    stop();
    qWarning("private desktop: %s", qPrintable(why));
    return false;
}

} // namespace SimTray
