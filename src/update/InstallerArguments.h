#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

namespace RemoteUpdate {

// "/VERYSILENT /NORESTART /SUPPRESSMSGBOXES /RELAUNCHAPP", as four arguments.
QStringList defaultInstallerArguments();
// Appends "/DIR=<program folder>" unless an install folder is named already.
QStringList installerArgumentsWithInstallDir(const QStringList &arguments);
bool hasInstallDirArgument(const QStringList &arguments);

// Writes all of data; false with error set when the device takes less.
bool writeAll(QIODevice *device, const QByteArray &data, QString *error);

} // namespace RemoteUpdate
