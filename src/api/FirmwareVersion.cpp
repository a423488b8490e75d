/*
 * Reduces version text to a plain dotted number so that differently written versions compare
 * equal.
 */
#include "api/FirmwareVersion.h"

#include <QRegularExpression>
#include <QVersionNumber>

namespace EarphoneApi {

QString normalizeFirmwareVersion(const QString &version)
{
    QString text = version.trimmed();
    if (text.isEmpty())
        return text;
    if (text.startsWith(QLatin1Char('v'), Qt::CaseInsensitive))
        text = text.mid(1).trimmed();
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    text.remove(blanks);
    if (text.isEmpty())
        return text;
    qsizetype suffix = 0;
    const QVersionNumber number = QVersionNumber::fromString(text, &suffix);
    if (number.isNull())
        return text;
    // Text after the number is dropped: "V1.02.3-beta" gives "1.2.3".
    return number.toString();
}

} // namespace EarphoneApi
