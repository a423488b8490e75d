#pragma once

#include <QString>

namespace Platform {

// Prepares the program's settings store (the INI file QSettings uses for the
// current organization and application): its folder is created with mode
// 0700 and the file with mode 0600, because it holds the signing key. Call
// after QSettings::setDefaultFormat(QSettings::IniFormat) and before the
// first write. False, with `error` filled, when a step fails.
bool prepareSettingsStore(QString *error = nullptr);

} // namespace Platform
