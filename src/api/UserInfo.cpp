/*
 * Converts a user record to and from JSON, treating the input as unreliable. Members of the wrong
 * type become empty texts or zeros, and long texts are held to maxTextBytes of UTF-8. Display
 * texts are shortened, while identifiers and addresses are dropped whole.
 */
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

// Cut at a character, never inside a surrogate pair.
QString cutText(const QString &text)
{
    // One UTF-16 unit needs at most three UTF-8 bytes, so short texts pass without being
    // converted.
    if (text.size() * 3 <= UserInfo::maxTextBytes || text.toUtf8().size() <= UserInfo::maxTextBytes)
        return text;
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char16_t c = text.at(i).unicode();
        // UTF-8 lengths: "a" takes 1 byte, "é" 2, "中" 3 and a surrogate pair 4. With 3 bytes left,
        // a pair is left out whole.
        const qsizetype n = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + n > UserInfo::maxTextBytes)
            break;
        bytes += n;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

// A shortened uid or address would name something else, so an overlong one counts as missing.
QString wholeOrNothing(const QString &text)
{
    return text.toUtf8().size() <= UserInfo::maxTextBytes ? text : QString();
}

int wholeNumberMember(const QJsonObject &object, const char *key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // Checked before the cast, which is undefined for values outside int. 25 is kept; 25.5 and
    // 3000000000 give 0.
    if (!std::isfinite(d) || std::trunc(d) != d || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(d);
}

} // namespace

UserInfo UserInfo::fromJson(const QJsonObject &object)
{
    UserInfo info;
    info.uid = wholeOrNothing(stringMember(object, "uid").trimmed());
    // Also reached when "uid" is blank, too long or not a string.
    if (info.uid.isEmpty())
        info.uid = wholeOrNothing(stringMember(object, "id").trimmed());
    info.userName = wholeOrNothing(stringMember(object, "userName"));
    info.nickName = cutText(stringMember(object, "nickName"));
    info.iconUrl = wholeOrNothing(stringMember(object, "iconUrl"));
    info.areaCode = wholeOrNothing(stringMember(object, "areaCode"));
    info.email = wholeOrNothing(stringMember(object, "email"));
    info.sex = wholeNumberMember(object, "sex");
    info.age = wholeNumberMember(object, "age");
    info.location = cutText(stringMember(object, "location"));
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
