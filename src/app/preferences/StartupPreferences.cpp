#include "app/preferences/StartupPreferences.h"

#include "platform/AutoStartEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace {

const QString kAutoRunKey = QStringLiteral("startup/autoRunEnabled");
const QString kStartMinimizedKey = QStringLiteral("startup/startMinimized");
const QString kExitOnCloseKey = QStringLiteral("close/exitOnClose");

} // namespace

StartupPreferences loadStartupPreferences()
{
    QSettings settings;
    StartupPreferences prefs;
    prefs.autoRun = settings.value(kAutoRunKey, true).toBool();
    prefs.startMinimized = prefs.autoRun && settings.value(kStartMinimizedKey, false).toBool();
    return prefs;
}

void saveStartupPreferences(bool autoRun, bool startMinimized)
{
    const bool minimized = autoRun && startMinimized;
    {
        QSettings settings;
        settings.setValue(kAutoRunKey, autoRun);
        settings.setValue(kStartMinimizedKey, minimized);
        settings.sync();
    }
    applyAutoRunRegistry(autoRun, minimized);
}

void syncAutoRunAtStartup()
{
    const StartupPreferences prefs = loadStartupPreferences();
    applyAutoRunRegistry(prefs.autoRun, prefs.startMinimized);
}

QStringList autoRunCommand(bool startMinimized)
{
    QStringList command{QDir::toNativeSeparators(QCoreApplication::applicationFilePath())};
    if (startMinimized)
        command << kStartupMinimizedArg;
    return command;
}

bool applyAutoRunRegistry(bool enabled, bool startMinimized)
{
    QString error;
    const bool ok = enabled ? Platform::AutoStartEntry::install(kAutoRunEntryName, autoRunCommand(startMinimized), &error)
                            : Platform::AutoStartEntry::remove(kAutoRunEntryName, &error);
    if (!ok)
        qWarning() << "[Startup] autostart entry not updated:" << error;
    return ok;
}

bool loadExitOnClose() { return QSettings().value(kExitOnCloseKey, true).toBool(); }

void saveExitOnClose(bool exitOnClose)
{
    QSettings settings;
    settings.setValue(kExitOnCloseKey, exitOnClose);
    settings.sync();
}

bool hasStartupMinimizedArg(const QStringList &arguments) { return arguments.contains(kStartupMinimizedArg); }
