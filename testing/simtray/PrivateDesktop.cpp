#include "simtray/PrivateDesktop.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace SimTray {

namespace {

constexpr int kReadyTimeoutMs = 15000;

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

void endProcess(pid_t &pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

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
    const QString number = launch(m_xvfb, "Xvfb", {QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                   QStringLiteral("-screen"), QStringLiteral("0"),
                                                   QStringLiteral("1920x1080x24")},
                                  QStringLiteral("-displayfd"), {});
    if (number.isEmpty())
        return fail(QStringLiteral("Xvfb did not start"));
    m_display = QLatin1Char(':') + number;

    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QString::fromLatin1(kBusConfig).arg(m_dir.path()).toUtf8()) < 0 || !file.flush())
        return fail(QStringLiteral("cannot write the bus configuration"));
    file.close();
    m_busAddress = launch(m_bus, "dbus-daemon", {QStringLiteral("--config-file=%1").arg(config), QStringLiteral("--nofork")},
                          QStringLiteral("--print-address"), {});
    if (m_busAddress.isEmpty())
        return fail(QStringLiteral("dbus-daemon did not start"));

    qputenv("DISPLAY", m_display.toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XAUTHORITY");
    return true;
}

void PrivateDesktop::stop()
{
    endProcess(m_bus);
    endProcess(m_xvfb);
}

QString PrivateDesktop::launch(pid_t &pid, const char *program, const QStringList &argsBeforeFd,
                               const QString &fdOption, const QStringList &argsAfterFd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    // Made before the fork: the child only calls async-signal-safe functions.
    QList<QByteArray> args{QByteArray(program)};
    for (const QString &a : argsBeforeFd)
        args << a.toLocal8Bit();
    if (fdOption.startsWith(QLatin1String("--")))
        args << (fdOption + QLatin1Char('=') + QString::number(fds[1])).toLocal8Bit();
    else
        args << fdOption.toLocal8Bit() << QByteArray::number(fds[1]);
    for (const QString &a : argsAfterFd)
        args << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray home = m_dir.path().toLocal8Bit();
    const int writeEnd = fds[1];

    pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // dies with the test, even when it crashes
        ::fcntl(writeEnd, F_SETFD, 0);      // the one descriptor the server keeps
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::setenv("HOME", home.constData(), 1);
        ::setenv("XDG_RUNTIME_DIR", home.constData(), 1);
        ::execvp(program, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    QByteArray line;
    pollfd p{fds[0], POLLIN, 0};
    while (!line.contains('\n') && ::poll(&p, 1, kReadyTimeoutMs) > 0) {
        char buf[256];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, n);
    }
    ::close(fds[0]);
    if (!line.contains('\n'))
        endProcess(pid);
    return QString::fromLocal8Bit(line).section(QLatin1Char('\n'), 0, 0).trimmed();
}

bool PrivateDesktop::fail(const QString &why)
{
    m_failure = why;
    stop();
    qWarning("private desktop: %s", qPrintable(why));
    return false;
}

} // namespace SimTray
