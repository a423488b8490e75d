#pragma once

#include <QString>
#include <QStringList>

// The program's start-up and close preferences and the autostart entry
// that follows them. Every call opens its own settings object; nothing is
// cached, so a value written by one call is seen by the next.
struct StartupPreferences
{
    bool autoRun = true;
    bool startMinimized = false; // always false while autoRun is off
};

StartupPreferences loadStartupPreferences();
void saveStartupPreferences(bool autoRun, bool startMinimized);
void syncAutoRunAtStartup();
// Queues the writing or removal of the autostart entry of this program;
// false when the entry cannot be made at all (the preference is stored
// anyway). A failed write is logged when it happens.
bool applyAutoRunRegistry(bool enabled, bool startMinimized);
// The command line the autostart entry starts.
QStringList autoRunCommand(bool startMinimized);
bool loadExitOnClose();
void saveExitOnClose(bool exitOnClose);
bool hasStartupMinimizedArg(const QStringList &arguments);

inline const QString kStartupMinimizedArg = QStringLiteral("--startup-minimized");
inline const QString kAutoRunEntryName = QStringLiteral("KAVRO");
