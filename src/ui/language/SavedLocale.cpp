/*
 * Reduces a language tag to one of two choices: a trimmed tag that starts with "en", in either
 * case, is English, and anything else, even an empty tag, is Chinese.
 */
#include "ui/language/SavedLocale.h"

#include "platform/SettingsStore.h"

namespace {
bool isEnglish(const QString &tag) { return tag.trimmed().startsWith(QLatin1String("en"), Qt::CaseInsensitive); }
} // namespace

QString loadSavedLocale()
{
    const QString tag = Platform::SettingsStore::global().value(QStringLiteral("ui/locale"), QStringLiteral("zh_CN")).toString().trimmed();
    return isEnglish(tag) ? QStringLiteral("en_US") : QStringLiteral("zh_CN");
}

QString normalizeLanguageTag(const QString &tag) { return isEnglish(tag) ? QStringLiteral("en") : QStringLiteral("zh"); }
