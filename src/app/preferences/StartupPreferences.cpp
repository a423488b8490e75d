#include "app/preferences/StartupPreferences.h"

#include "platform/AutoStartEntry.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>

namespace {

const QString kAutoRunKey = QStringLiteral("startup/autoRunEnabled");
const QString kStartMinimizedKey = QStringLiteral("startup/startMinimized");
const QString kExitOnCloseKey = QStringLiteral("close/exitOnClose");

} // namespace

StartupPreferences loadStartupPreferences()
{
    const Platform::SettingsStore &settings = Platform::SettingsStore::global();
    StartupPreferences prefs;
    prefs.autoRun = settings.value(kAutoRunKey, true).toBool();
    prefs.startMinimized = prefs.autoRun && settings.value(kStartMinimizedKey, false).toBool();
    return prefs;
}

void saveStartupPreferences(bool autoRun, bool startMinimized)
{
    const bool minimized = autoRun && startMinimized;
    Platform::SettingsStore &settings = Platform::SettingsStore::global();
    settings.setValue(kAutoRunKey, autoRun);
    settings.setValue(kStartMinimizedKey, minimized);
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

bool loadExitOnClose() { return Platform::SettingsStore::global().value(kExitOnCloseKey, true).toBool(); }

void saveExitOnClose(bool exitOnClose)
{
    Platform::SettingsStore::global().setValue(kExitOnCloseKey, exitOnClose);
}

bool hasStartupMinimizedArg(const QStringList &arguments) { return arguments.contains(kStartupMinimizedArg); }
