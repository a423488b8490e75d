#pragma once

#include "ui/language/SavedLocale.h"

#include <QString>
#include <QStringList>

// loadSavedLocale() and normalizeLanguageTag() read; this writes.
void saveLocale(const QString &localeTag);
// True for any tag that starts with "en", in any case.
bool isEnglishTag(const QString &localeTag);
void applySavedLanguage();

// Installs the translators of one language and makes it the default locale.
// Switching never stacks catalogues: the previous translators go first.
class AppLanguageManager
{
public:
    // Whether the program's own catalogue was loaded; false without an
    // application object.
    static bool apply(const QString &localeTag);
    static QStringList translationSearchPaths();
    // The translators installed by the last apply, for tests.
    static int installedTranslatorCount();
};
