#include "api/UserInfo.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace EarphoneApi {

namespace {

QString stringMember(const QJsonObject &object, const char *key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

int wholeNumberMember(const QJsonObject &object, const char *key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(d);
}

} // namespace

UserInfo UserInfo::fromJson(const QJsonObject &object)
{
    UserInfo info;
    info.uid = stringMember(object, "uid").trimmed();
    if (info.uid.isEmpty())
        info.uid = stringMember(object, "id").trimmed();
    info.userName = stringMember(object, "userName");
    info.nickName = stringMember(object, "nickName");
    info.iconUrl = stringMember(object, "iconUrl");
    info.areaCode = stringMember(object, "areaCode");
    info.email = stringMember(object, "email");
    info.sex = wholeNumberMember(object, "sex");
    info.age = wholeNumberMember(object, "age");
    info.location = stringMember(object, "location");
    return info;
}

QJsonObject UserInfo::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("uid"), uid);
    o.insert(QStringLiteral("userName"), userName);
    o.insert(QStringLiteral("nickName"), nickName);
    o.insert(QStringLiteral("iconUrl"), iconUrl);
    o.insert(QStringLiteral("areaCode"), areaCode);
    o.insert(QStringLiteral("email"), email);
    o.insert(QStringLiteral("sex"), sex);
    o.insert(QStringLiteral("age"), age);
    if (!location.isEmpty())
        o.insert(QStringLiteral("location"), location);
    return o;
}

} // namespace EarphoneApi
