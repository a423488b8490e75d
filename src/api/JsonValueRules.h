#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace EarphoneApi {

// Scalar rule of the cloud records: a string as it is, a number in decimal
// (whole numbers without a point), true "1", false "0", anything else empty.
QString jsonValueToText(const QJsonValue &value);

// List rule: an array gives one text per element; a string that holds a JSON
// array is read as that array, any other non-empty string is a one-item list.
QStringList jsonValueToStringList(const QJsonValue &value);

// Integer part of a number, or a trimmed decimal text; anything else 0.
int jsonValueToDecimalInt(const QJsonValue &value);
// As jsonValueToDecimalInt, and true and false give 1 and 0.
int jsonValueToLooseInt(const QJsonValue &value);
// An id member: a number's integer part in decimal, a string as it is,
// anything else empty.
QString jsonValueToIdText(const QJsonValue &value);

} // namespace EarphoneApi
