#include "simlogin/PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace SimLogin {

namespace {

constexpr int kReadyTimeoutMs = 15000;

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

PrivateBus::~PrivateBus() { stop(); }

bool PrivateBus::installed() { return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(); }

bool PrivateBus::start()
{
    if (!m_dir.isValid() || !installed())
        return false;
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QString::fromLatin1(kBusConfig).arg(m_dir.path()).toUtf8()) < 0 || !file.flush())
        return false;
    file.close();

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // Made before the fork: the child only calls async-signal-safe functions.
    QByteArray configArg = "--config-file=" + config.toLocal8Bit();
    QByteArray printArg = "--print-address=" + QByteArray::number(fds[1]);
    char program[] = "dbus-daemon";
    char nofork[] = "--nofork";
    char *argv[] = {program, configArg.data(), nofork, printArg.data(), nullptr};
    const int writeEnd = fds[1];
    m_pid = ::fork();
    if (m_pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::fcntl(writeEnd, F_SETFD, 0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execvp(program, argv);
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
    m_address = QString::fromLocal8Bit(line).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (m_address.isEmpty()) {
        stop();
        return false;
    }
    return true;
}

void PrivateBus::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        ::usleep(10000);
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

} // namespace SimLogin
