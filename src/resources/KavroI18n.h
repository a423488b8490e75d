#pragma once

#include <QString>

class QTranslator;

namespace KavroI18n {

// Resource path of a language's catalogue ("zh_CN" or "en_US").
QString cataloguePath(const QString &locale);

// Loads the catalogue of `locale` into `translator`; false when it is
// missing or unreadable.
bool loadCatalogue(QTranslator &translator, const QString &locale);

} // namespace KavroI18n
