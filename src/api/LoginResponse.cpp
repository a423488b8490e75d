/*
 * Turns the data object of a login reply into a token and its user, whose fields may sit in
 * "userInfo" or directly in the data.
 */
#include "api/LoginResponse.h"

#include <QJsonValue>

namespace EarphoneApi {

LoginResponse LoginResponse::fromJson(const QJsonObject &data)
{
    LoginResponse response;
    const QJsonValue token = data.value(QStringLiteral("token"));
    response.token = token.isString() ? token.toString() : QString();
    const QJsonValue user = data.value(QStringLiteral("userInfo"));
    response.userInfo = UserInfo::fromJson(user.isObject() ? user.toObject() : data);
    return response;
}

} // namespace EarphoneApi
