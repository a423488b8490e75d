#pragma once

#include "api/UserInfo.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>

namespace EarphoneApi {

// The session token of a login together with the user it belongs to.
struct LoginResponse
{
    QString token;
    UserInfo userInfo;

    // `data` is the "data" member of a login reply.
    static LoginResponse fromJson(const QJsonObject &data);

    bool operator==(const LoginResponse &other) const = default;
};

} // namespace EarphoneApi

Q_DECLARE_METATYPE(EarphoneApi::LoginResponse)
