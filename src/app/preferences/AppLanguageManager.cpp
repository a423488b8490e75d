/*
 * Switches the program between English and Chinese by replacing its installed translators. apply()
 * maps a tag to one of two locales, removes the previous translators, loads the new ones and sets
 * the default locale. A shared list remembers what was installed, so the next switch can take it
 * out again. saveLocale() just stores the choice; the language changes when apply() runs.
 */
#include "app/preferences/AppLanguageManager.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {

const QString kLocaleKey = QStringLiteral("ui/locale");

// Guarded pointers, because the translators are children of the application object and become null
// here if it deletes them first.
QList<QPointer<QTranslator>> &installedTranslators()
{
    static QList<QPointer<QTranslator>> list;
    return list;
}

// A tag that is not English, the empty one included, selects Chinese.
QLocale localeFor(const QString &tag)
{
    return isEnglishTag(tag) ? QLocale(QLocale::English, QLocale::UnitedStates)
                             : QLocale(QLocale::Chinese, QLocale::China);
}

void removeInstalledTranslators()
{
    for (const QPointer<QTranslator> &t : installedTranslators()) {
        if (!t)
            continue;
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    installedTranslators().clear();
}

void install(QTranslator *translator)
{
    QCoreApplication::installTranslator(translator);
    installedTranslators().append(translator);
}

} // namespace

bool isEnglishTag(const QString &localeTag)
{
    return localeTag.trimmed().startsWith(QLatin1String("en"), Qt::CaseInsensitive);
}

// Two values can be stored: "en-GB" is saved as "en_US", while "fr" or an empty tag is saved as
// "zh_CN".
void saveLocale(const QString &localeTag)
{
    Platform::SettingsStore::global().setValue(kLocaleKey, isEnglishTag(localeTag) ? QStringLiteral("en_US")
                                                                                 : QStringLiteral("zh_CN"));
}

void applySavedLanguage() { AppLanguageManager::apply(loadSavedLocale()); }

QStringList AppLanguageManager::translationSearchPaths()
{
    QStringList paths;
    paths << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
    const QString qtPath = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The program's own folder comes first and so wins over the Qt installation's; the test avoids
    // searching one folder twice.
    if (!paths.contains(qtPath))
        paths << qtPath;
    return paths;
}

bool AppLanguageManager::apply(const QString &localeTag)
{
    if (!QCoreApplication::instance())
        return false;
    const QLocale locale = localeFor(localeTag);
    removeInstalledTranslators();

    // Qt's built-in texts are already English, so only Chinese needs the qtbase catalogue.
    if (locale.language() == QLocale::Chinese) {
        auto *qt = new QTranslator(QCoreApplication::instance());
        bool loaded = false;
        for (const QString &folder : translationSearchPaths()) {
            if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
                install(qt);
                loaded = true;
                break;
            }
        }
        if (!loaded) {
            delete qt;
            qWarning() << "AppLanguageManager: failed to load qtbase_*.qm for locale" << locale;
        }
    }

    // Installed after qtbase because Qt asks the newest translator first, which lets the program's
    // own texts take precedence.
    auto *own = new QTranslator(QCoreApplication::instance());
    const bool ownLoaded = own->load(locale, QStringLiteral("KAVRO"), QStringLiteral("_"), QStringLiteral(":/i18n"));
    if (ownLoaded) {
        install(own);
    } else {
        delete own;
        qWarning() << "AppLanguageManager: failed to load KAVRO_*.qm under :/i18n for locale" << locale;
    }
    // The default locale changes even if a catalogue failed to load; the result reports the
    // program's own catalogue alone.
    QLocale::setDefault(locale);
    return ownLoaded;
}

int AppLanguageManager::installedTranslatorCount()
{
    int n = 0;
    for (const QPointer<QTranslator> &t : installedTranslators())
        n += t ? 1 : 0;
    return n;
}
