/*
 * Builds the installer's argument list and holds a helper for complete writes. The folder of the
 * running program is added only if hasInstallDirArgument finds none, so a folder chosen by the
 * caller wins. writeAll is independent of the rest.
 */
#include "update/InstallerArguments.h"

#include <QCoreApplication>
#include <QDir>

namespace RemoteUpdate {

QStringList defaultInstallerArguments()
{
    return QStringLiteral("/VERYSILENT /NORESTART /SUPPRESSMSGBOXES /RELAUNCHAPP")
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool hasInstallDirArgument(const QStringList &arguments)
{
    for (const QString &a : arguments) {
        const QString t = a.trimmed();
        for (const char *form : {"/DIR", "-DIR"}) {
            const QLatin1String f(form);
            // Needs the bare switch or a following '=': "/dir=C:\App" matches, "/DIRECTORY" does
            // not.
            if (t.compare(f, Qt::CaseInsensitive) == 0
                || t.startsWith(f + QLatin1Char('='), Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

QStringList installerArgumentsWithInstallDir(const QStringList &arguments)
{
    QStringList out = arguments;
    if (hasInstallDirArgument(out))
        return out;
    // The folder needs no quotes, as each list element is one argument even with blanks in it.
    const QString dir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!dir.trimmed().isEmpty())
        out << QStringLiteral("/DIR=") + dir;
    return out;
}

bool writeAll(QIODevice *device, const QByteArray &data, QString *error)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const qint64 n = device->write(data.constData() + done, data.size() - done);
        if (n < 0) {
            if (error)
                *error = device->errorString();
            return false;
        }
        // Without this exit a device that takes nothing would keep the loop running forever.
        if (n == 0) {
            if (error)
                *error = QStringLiteral("write() returned 0");
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace RemoteUpdate
