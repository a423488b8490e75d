/*
 * Builds a translation catalogue's resource path from a locale name and loads it into a
 * translator.
 */
#include "resources/KavroI18n.h"

#include <QTranslator>

namespace KavroI18n {

QString cataloguePath(const QString &locale)
{
    return QStringLiteral(":/i18n/KAVRO_%1.qm").arg(locale);
}

bool loadCatalogue(QTranslator &translator, const QString &locale)
{
    return translator.load(cataloguePath(locale));
}

} // namespace KavroI18n
