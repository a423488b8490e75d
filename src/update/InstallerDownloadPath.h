#pragma once

#include <QString>
#include <QUrl>

namespace RemoteUpdate {

// The installer's file name from its download address: the last path
// segment, percent-decoded and reduced to a base name ("installer.exe" when
// the address ends in '/'). Empty, with error set, for a name that could
// step out of the download folder or hide there: ".", "..", a leading dot,
// separators or control characters.
QString installerFileName(const QUrl &url, QString *error);

// "RemoteUpdate/<application name>" under the temporary folder.
QString downloadDirectory();

// Creates the download folder private to this user (0700) and refuses one
// that is a symlink, belongs to another user or that others may write, so
// that nobody can swap the installer between the hash check and its start.
bool preparePrivateDownloadDirectory(QString *error);

// True when path, once cleaned, lies directly inside folder.
bool isDirectlyInside(const QString &folder, const QString &path);

} // namespace RemoteUpdate
