/*
 * Copies five text members of a service object into a category record; an id sent as the number 7
 * becomes empty text, not "7".
 */
#include "api/EQCategory.h"

#include <QJsonValue>

namespace EarphoneApi {

EQCategory EQCategory::fromJson(const QJsonObject &object)
{
    EQCategory c;
    c.id = object.value(QStringLiteral("id")).toString();
    c.name = object.value(QStringLiteral("name")).toString();
    c.pid = object.value(QStringLiteral("pid")).toString();
    c.sort = object.value(QStringLiteral("sort")).toString();
    c.lang = object.value(QStringLiteral("lang")).toString();
    return c;
}

} // namespace EarphoneApi
