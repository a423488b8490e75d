/*
 * Converts loosely typed JSON members to text, lists and integers; a value of an unsuitable type
 * gives an empty result or 0 instead of an error. Lists pass each element through the scalar text
 * rule, and the loose integer rule adds booleans to the decimal one.
 */
#include "api/JsonValueRules.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace EarphoneApi {

namespace {

QStringList arrayToTexts(const QJsonArray &array)
{
    QStringList out;
    out.reserve(array.size());
    for (const QJsonValue &e : array)
        out.append(jsonValueToText(e));
    return out;
}

} // namespace

QString jsonValueToText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Fifteen significant digits print 0.1 as "0.1"; from 1e15 up the text switches to
        // exponent form.
        return QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString();
    }
}

QStringList jsonValueToStringList(const QJsonValue &value)
{
    if (value.isArray())
        return arrayToTexts(value.toArray());
    if (!value.isString() || value.toString().isEmpty())
        return {};
    const QString text = value.toString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // The text "[1,true]" gives "1" and "1"; a JSON object or broken JSON stays a single item.
    if (error.error == QJsonParseError::NoError && doc.isArray())
        return arrayToTexts(doc.array());
    return {text};
}

int jsonValueToDecimalInt(const QJsonValue &value)
{
    if (value.isDouble()) {
        // Truncation comes before the range check: -3.7 gives -3 and 2147483647.9 still fits,
        // while 3000000000 gives 0.
        const double d = std::trunc(value.toDouble());
        if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
            return 0;
        return static_cast<int>(d);
    }
    if (value.isString()) {
        bool ok = false;
        // " 42 " gives 42, but "12.5" is no integer text and gives 0.
        const int n = value.toString().trimmed().toInt(&ok);
        return ok ? n : 0;
    }
    return 0;
}

int jsonValueToLooseInt(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    return jsonValueToDecimalInt(value);
}

QString jsonValueToIdText(const QJsonValue &value)
{
    if (value.isDouble()) {
        // Whole-number printing keeps long ids out of exponent form; 15.9 gives "15".
        const double d = std::trunc(value.toDouble());
        if (!std::isfinite(d))
            return QString();
        // Outside qlonglong the cast is undefined; print the whole number itself.
        if (d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return QString::number(d, 'f', 0);
        return QString::number(static_cast<qlonglong>(d));
    }
    return value.toString();
}

} // namespace EarphoneApi
