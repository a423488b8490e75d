/*
 * Stores the start-up choices and keeps the autostart entry in step with them.
 * saveStartupPreferences() writes the settings first and then has applyAutoRunRegistry() queue the
 * file change; syncAutoRunAtStartup() queues the same change from the stored values. Both loading
 * and saving enforce that starting minimized requires auto run. The exit-on-close choice is stored
 * separately and does not touch the entry.
 */
#include "app/preferences/StartupPreferences.h"

#include "platform/AutoStartEntry.h"
#include "platform/SettingsStore.h"
#include "platform/FileWriteQueue.h"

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
    // With nothing stored yet auto run counts as on, so the first sync already queues an entry.
    prefs.autoRun = settings.value(kAutoRunKey, true).toBool();
    prefs.startMinimized = prefs.autoRun && settings.value(kStartMinimizedKey, false).toBool();
    return prefs;
}

void saveStartupPreferences(bool autoRun, bool startMinimized)
{
    // Switching auto run off also stores minimized as false, so switching it on again later does
    // not bring the old choice back.
    const bool minimized = autoRun && startMinimized;
    Platform::SettingsStore &settings = Platform::SettingsStore::global();
    settings.setValue(kAutoRunKey, autoRun);
    settings.setValue(kStartMinimizedKey, minimized);
    applyAutoRunRegistry(autoRun, minimized);
}

// Rebuilds the command from the executable's present path, so the entry follows a program that has
// been moved.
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
    // Written at every start and at each change of the box: the file and
    // its sync go to the write queue, in order, so the last choice wins.
    Platform::FileWriteQueue &queue = Platform::FileWriteQueue::shared();
    const QString path = Platform::AutoStartEntry::filePath(kAutoRunEntryName);
    // Runs when the queued job is done, possibly after this function has returned, so it captures
    // no locals.
    const auto told = [](const Platform::FileWriteQueue::Result &done) {
        if (!done.ok)
            qWarning() << "[Startup] autostart entry not updated:" << done.error;
    };
    if (!enabled) {
        queue.remove(path, nullptr, told);
        return true;
    }
    const QStringList command = autoRunCommand(startMinimized);
    QString error;
    if (!Platform::AutoStartEntry::prepare(kAutoRunEntryName, command, &error)) {
        qWarning() << "[Startup] autostart entry not updated:" << error;
        return false;
    }
    // True from here means that the write was queued, not that the file exists; a later failure
    // reaches the log through the callback.
    queue.write(path, Platform::AutoStartEntry::content(kAutoRunEntryName, command), nullptr, told);
    return true;
}

bool loadExitOnClose() { return Platform::SettingsStore::global().value(kExitOnCloseKey, true).toBool(); }

void saveExitOnClose(bool exitOnClose)
{
    Platform::SettingsStore::global().setValue(kExitOnCloseKey, exitOnClose);
}

bool hasStartupMinimizedArg(const QStringList &arguments) { return arguments.contains(kStartupMinimizedArg); }
