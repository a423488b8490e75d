#pragma once

#include <QString>

namespace Platform {

// Full path of the local socket that keeps one instance per user: inside
// the user's runtime folder ($XDG_RUNTIME_DIR, which only the user can
// enter), else inside a private folder of the temporary folder made for
// this user, also when the runtime folder's path is too long for a socket
// address. Another user's instance has another path, so it can neither
// block nor activate this one. Empty when no private folder can be had, or
// no path that fits.
QString singleInstanceSocketPath(const QString &key, QString *error = nullptr);

} // namespace Platform
