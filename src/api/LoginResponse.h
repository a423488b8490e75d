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

    // A longer token is refused like an empty one: it would be carried in
    // every request header and read from the store at every session check.
    static constexpr qsizetype maxTokenBytes = 4096;
    static bool isUsableToken(const QString &token)
    {
        return !token.trimmed().isEmpty() && token.toUtf8().size() <= maxTokenBytes;
    }

    bool operator==(const LoginResponse &other) const = default;
};

} // namespace EarphoneApi

Q_DECLARE_METATYPE(EarphoneApi::LoginResponse)
