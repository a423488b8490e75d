#pragma once

#include <QString>
#include <QStringList>

// Brimvester's work: wait for the program to end, start its installer and
// leave a receipt that the program reads at its next start.
class InstallerRunner
{
public:
    struct Options
    {
        qint64 waitPid = 0;
        QString installer;
        QString workdir;
        QString args;
        QString receipt;
    };

    struct Timings
    {
        int waitTimeoutMs = 120000;
    };

    enum ExitCode {
        ExitStarted = 0,
        ExitInstallerMissing = 2,
        ExitWaitFailed = 3,
        ExitStartFailed = 4,
    };

    InstallerRunner();
    explicit InstallerRunner(const Timings &timings);

    static Options parseOptions(const QStringList &arguments);
    static QStringList splitInstallerArguments(const QString &joined);

    // True when the process has ended or there is nothing to wait for.
    bool waitForPid(qint64 pid, int timeoutMs, QString *message) const;
    // Silent on every failure: the exit code tells the outcome as well.
    static void writeReceipt(const QString &path, const QString &status, int code,
                             const QString &message, const QString &installer);

    int run(const Options &options) const;

private:
    Timings m_timings;
};
