#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace SimProcess {

// A server of one test (an X server, a message bus) that writes one line to
// a pipe it is handed once it is ready: its display number or its address.
// The child dies with the test, its stdio goes to /dev/null, and stop() ends
// it by the pid start() got, never by name.
class ReadyProcess
{
public:
    struct Timings
    {
        int readyMs = 15000;    // for the whole ready line
        int termGraceMs = 3000; // between SIGTERM and SIGKILL
    };

    // The option naming the pipe goes between the two argument lists: a
    // long option ("--print-address") as "--print-address=N", a short one
    // ("-displayfd") as "-displayfd N".
    struct Command
    {
        QString program;
        QStringList argsBeforeFd;
        QString fdOption;
        QStringList argsAfterFd;
        QMap<QByteArray, QByteArray> environment; // set for the child only
    };

    ReadyProcess();
    explicit ReadyProcess(const Timings &timings);
    ~ReadyProcess();
    ReadyProcess(const ReadyProcess &) = delete;
    ReadyProcess &operator=(const ReadyProcess &) = delete;

    // Returns the ready line without its end. Empty when no whole line came
    // in time; nothing is left running then.
    QString start(const Command &command);
    void stop();

    pid_t pid() const { return m_pid; }

private:
    Timings m_timings;
    pid_t m_pid = -1;
};

} // namespace SimProcess
