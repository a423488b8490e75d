/*
 * Starts a server process, hands it the write end of a pipe and waits for the one line that says
 * it is ready. start() prepares arguments and environment, forks through spawn() and reads the
 * line with readLine(); without a usable line it ends the child again. stop() asks with SIGTERM,
 * then forces with SIGKILL, and reaps the child either way. m_pid is above zero only while there
 * is a child to reap.
 */
#include "readyprocess/ReadyProcess.h"

#include <QDeadlineTimer>
#include <QList>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace SimProcess {

namespace {

QList<QByteArray> argumentsFor(const ReadyProcess::Command &command, int writeEnd)
{
    // The program name as given becomes argv[0]; the path that was found goes to execve
    // separately.
    QList<QByteArray> args{command.program.toLocal8Bit()};
    for (const QString &a : command.argsBeforeFd)
        args << a.toLocal8Bit();
    if (command.fdOption.startsWith(QLatin1String("--")))
        args << (command.fdOption + QLatin1Char('=') + QString::number(writeEnd)).toLocal8Bit();
    else
        args << command.fdOption.toLocal8Bit() << QByteArray::number(writeEnd);
    for (const QString &a : command.argsAfterFd)
        args << a.toLocal8Bit();
    return args;
}

// This process's environment with the command's own entries in place of
// any of the same name.
QList<QByteArray> environmentFor(const ReadyProcess::Command &command)
{
    QList<QByteArray> env;
    for (char **entry = environ; *entry; ++entry) {
        const QByteArray e(*entry);
        // For "DISPLAY=:0" the name compared is "DISPLAY"; a match is left out here and added
        // below with the command's value.
        if (!command.environment.contains(e.left(e.indexOf('='))))
            env << e;
    }
    for (auto it = command.environment.cbegin(); it != command.environment.cend(); ++it)
        env << it.key() + '=' + it.value();
    return env;
}

// The pointers lead into the strings themselves, so the list must outlive them unchanged. The
// closing null ends the array for execve.
std::vector<char *> pointersTo(QList<QByteArray> &strings)
{
    std::vector<char *> pointers;
    for (QByteArray &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Everything the child touches is made before the fork: a test process has
// threads, and the child may only call async-signal-safe functions.
pid_t spawn(const QByteArray &path, char *const argv[], char *const envp[], int writeEnd)
{
    const pid_t pid = ::fork();
    // Parent and failed fork both leave here; what follows runs in the child only.
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL); // dies with the test, even when it crashes
    ::fcntl(writeEnd, F_SETFD, 0);      // the one descriptor the server keeps
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    ::execve(path.constData(), argv, envp);
    ::_exit(127);
}

// A line only counts once its end has come: a server cut off halfway has
// not said it is ready.
QByteArray readLine(int fd, int timeoutMs)
{
    // One deadline for the whole line: a server that sends it in pieces gets no fresh timeout for
    // each.
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray text;
    pollfd p{fd, POLLIN, 0};
    while (!text.contains('\n')) {
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // End of stream means that no process holds the write end any more, so no line can come.
        if (n <= 0)
            return {};
        text.append(buf, n);
    }
    return text.left(text.indexOf('\n'));
}

} // namespace

ReadyProcess::ReadyProcess() = default;

ReadyProcess::ReadyProcess(const Timings &timings)
    : m_timings(timings)
{
}

ReadyProcess::~ReadyProcess() { stop(); }

QString ReadyProcess::start(const Command &command)
{
    // One object runs one child at a time, so an earlier one ends first.
    stop();
    const QByteArray path = QStandardPaths::findExecutable(command.program).toLocal8Bit();
    int fds[2];
    if (path.isEmpty() || ::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    // These lists own the bytes behind argv and envp and must live until spawn() returns.
    QList<QByteArray> args = argumentsFor(command, fds[1]);
    QList<QByteArray> env = environmentFor(command);
    const std::vector<char *> argv = pointersTo(args);
    const std::vector<char *> envp = pointersTo(env);
    m_pid = spawn(path, argv.data(), envp.data(), fds[1]);
    ::close(fds[1]);
    if (m_pid < 0) {
        ::close(fds[0]);
        return {};
    }
    // The parent's own write end is closed by now, otherwise a child that dies early would never
    // show as end of stream.
    const QString line = QString::fromLocal8Bit(readLine(fds[0], m_timings.readyMs)).trimmed();
    ::close(fds[0]);
    if (line.isEmpty())
        stop();
    return line;
}

void ReadyProcess::stop()
{
    // More than a shortcut: kill with -1 would signal every process this one may signal.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // Looks every 10 ms, so 3000 ms allows 300 looks; a grace of 0 goes straight to SIGKILL.
    for (int waited = 0; waited < m_timings.termGraceMs; waited += 10) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        ::usleep(10000);
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    // Once reaped, the number may be given to another process and must not be signalled again.
    m_pid = -1;
}

} // namespace SimProcess
