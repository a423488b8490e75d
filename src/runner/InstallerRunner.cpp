/*
 * Turns command-line arguments into a set of options, waits for a given process to end, launches
 * the installer detached and records the outcome as a small JSON file. The run goes in a fixed
 * order: check the installer, wait, start. The first step that fails writes its receipt and
 * returns its own exit code, so no later step runs. The installer is checked before the wait, so a
 * wrong path is reported at once and not after the whole timeout.
 */
#include "InstallerRunner.h"

#include "platform/AtomicFileWriter.h"
#include "platform/ProcessWait.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Splitting on this control character lets an installer argument hold spaces or quotes without any
// escaping.
const QChar kArgumentSeparator(0x1F);

// Takes whatever follows the first occurrence of the option, even another option: "--workdir
// --args x" gives "--args" as the workdir. An absent option, or one in last place, gives an empty
// string.
QString optionValue(const QStringList &arguments, const QString &option)
{
    const qsizetype i = arguments.indexOf(option);
    if (i < 0 || i + 1 >= arguments.size())
        return {};
    return arguments.at(i + 1);
}

} // namespace

InstallerRunner::InstallerRunner() = default;

InstallerRunner::InstallerRunner(const Timings &timings)
    : m_timings(timings)
{
}

InstallerRunner::Options InstallerRunner::parseOptions(const QStringList &arguments)
{
    Options o;
    bool ok = false;
    // An empty or non-numeric value fails to convert and becomes 0, which waitForPid() takes as
    // nothing to wait for.
    o.waitPid = optionValue(arguments, QStringLiteral("--wait-pid")).toLongLong(&ok, 10);
    if (!ok)
        o.waitPid = 0;
    o.installer = optionValue(arguments, QStringLiteral("--installer"));
    o.workdir = optionValue(arguments, QStringLiteral("--workdir"));
    o.args = optionValue(arguments, QStringLiteral("--args"));
    o.receipt = optionValue(arguments, QStringLiteral("--receipt"));
    return o;
}

QStringList InstallerRunner::splitInstallerArguments(const QString &joined)
{
    // Splitting an empty string while keeping empty parts would give a list of one empty string,
    // and the installer would get an empty argument.
    if (joined.isEmpty())
        return {};
    // Empty parts count as arguments: "a", two separators and "b" give the three arguments "a", ""
    // and "b".
    return joined.split(kArgumentSeparator, Qt::KeepEmptyParts);
}

bool InstallerRunner::waitForPid(qint64 pid, int timeoutMs, QString *message) const
{
    if (pid <= 0)
        return true;
    // Larger numbers do not fit an unsigned 32-bit process id, so they are refused before the
    // platform call.
    if (pid > qint64(4294967295LL)) {
        *message = QStringLiteral("wait_pid_invalid");
        return false;
    }
    const Platform::ProcessWaitResult r = Platform::waitForProcessExit(pid, qMax(timeoutMs, 0));
    switch (r.status) {
    case Platform::ProcessWaitStatus::Ended:
        return true;
    case Platform::ProcessWaitStatus::TimedOut:
        *message = QStringLiteral("wait_pid_timeout");
        return false;
    case Platform::ProcessWaitStatus::OpenFailed:
        *message = QStringLiteral("wait_pid_open_failed:%1").arg(r.errorCode);
        return false;
    case Platform::ProcessWaitStatus::WaitFailed:
        break;
    }
    *message = QStringLiteral("wait_pid_failed:%1").arg(r.errorCode);
    return false;
}

void InstallerRunner::writeReceipt(const QString &path, const QString &status, int code,
                                   const QString &message, const QString &installer)
{
    if (path.trimmed().isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QDir().mkpath(QFileInfo(absolute).absolutePath()))
        return;
    QJsonObject o;
    o.insert(QStringLiteral("code"), code);
    o.insert(QStringLiteral("installer"), installer);
    o.insert(QStringLiteral("message"), message);
    o.insert(QStringLiteral("status"), status);
    // Stored as text, not as a JSON number, so a reader has to convert it.
    o.insert(QStringLiteral("ts_ms"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // Written whole or not at all, so the reader never sees half a receipt.
    const Platform::AtomicFileWriter::Result written = Platform::AtomicFileWriter().write(absolute, bytes);
    if (!written)
        qWarning().noquote() << "[Brimvester] receipt not written:" << written.error;
}

int InstallerRunner::run(const Options &o) const
{
    const QString error = QStringLiteral("error");
    // A folder is no installer: refuse it here rather than fail to start it.
    if (o.installer.trimmed().isEmpty() || !QFileInfo(o.installer).isFile()) {
        writeReceipt(o.receipt, error, ExitInstallerMissing, QStringLiteral("installer_missing"), o.installer);
        return ExitInstallerMissing;
    }
    QString waitMessage;
    if (!waitForPid(o.waitPid, m_timings.waitTimeoutMs, &waitMessage)) {
        writeReceipt(o.receipt, error, ExitWaitFailed, waitMessage, o.installer);
        return ExitWaitFailed;
    }
    // Start the very file that was checked: a bare name would otherwise be
    // looked up on PATH.
    const QString program = QFileInfo(o.installer).absoluteFilePath();
    const bool started = QProcess::startDetached(program, splitInstallerArguments(o.args),
                                                 o.workdir.trimmed());
    if (!started) {
        writeReceipt(o.receipt, error, ExitStartFailed, QStringLiteral("installer_start_failed"), o.installer);
        return ExitStartFailed;
    }
    // This tells only that the process was launched. It is detached, so its own exit code is not
    // known here.
    writeReceipt(o.receipt, QStringLiteral("installer_started"), ExitStarted, QString(), o.installer);
    return ExitStarted;
}
