#pragma once

#include <QByteArray>
#include <QString>

namespace RemoteUpdate {

// The manifest signing key the program trusts: the file that
// REMOTEUPDATE_PUBLIC_PEM_PATH names, else manifest_public.pem or public.pem
// in the program folder or its "keys" subfolder. Never the current folder
// or the program folder's parent, where another user could plant a key.
// Empty when none is found (every signed manifest then fails).
QByteArray findManifestPublicKey(const QString &programDir, QString *foundPath = nullptr);
QByteArray findManifestPublicKey(QString *foundPath = nullptr);

// Content of one key file, or empty when it does not open or holds only blanks.
QByteArray readManifestPublicKey(const QString &path);

} // namespace RemoteUpdate
