#pragma once

#include <QString>

// The one reader of the interface language the user chose: "zh_CN" or
// "en_US" from the setting "ui/locale", and its service form "zh" or "en".
QString loadSavedLocale();
QString normalizeLanguageTag(const QString &tag);
