#pragma once

#include <QString>
#include <QStringList>

// The one reader of the interface language: "zh_CN" or "en_US", nothing else.
QString loadSavedLocale();
void saveLocale(const QString &localeTag);
// The service's form of a locale tag: "en" or "zh".
QString normalizeLanguageTag(const QString &localeTag);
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
