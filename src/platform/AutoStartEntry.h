#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Platform {

// Starting the program when the user logs in. On Linux this is an XDG
// autostart desktop file "<name>.desktop" in $XDG_CONFIG_HOME/autostart
// (~/.config/autostart); the desktop session reads it at login.
namespace AutoStartEntry {

// The file the entry lives in.
QString filePath(const QString &name);

// One argument as the Desktop Entry rules want it on an Exec line: quoted
// when it holds a reserved character (space, quote, backquote, dollar,
// backslash, ...), with the quoting escapes inside, and '%' doubled so it
// is never read as a field code.
QString quoteExecArgument(const QString &argument);

// The Exec value for `arguments` (program first), with the string-value
// escapes applied on top of the quoting, ready to be written after "Exec=".
QString execValue(const QStringList &arguments);

// The entry file's bytes.
QByteArray content(const QString &name, const QStringList &arguments);

// Checks the arguments and creates the entry's folder, so that the file
// itself can be written elsewhere (off the GUI thread); false with `error`.
bool prepare(const QString &name, const QStringList &arguments, QString *error = nullptr);

// Writes the entry atomically, blocking on the disk; false with `error`
// filled when a step fails.
bool install(const QString &name, const QStringList &arguments, QString *error = nullptr);

// Removes the entry; a missing entry is not an error.
bool remove(const QString &name, QString *error = nullptr);

bool exists(const QString &name);

} // namespace AutoStartEntry

} // namespace Platform
