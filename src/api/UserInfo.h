#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

namespace EarphoneApi {

// The signed-in user as the service describes it.
struct UserInfo
{
    QString uid;
    QString userName;
    QString nickName;
    QString iconUrl;
    QString areaCode;
    QString email;
    int sex = 0;
    int age = 0;
    QString location;

    static UserInfo fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const UserInfo &other) const = default;
};

} // namespace EarphoneApi

Q_DECLARE_METATYPE(EarphoneApi::UserInfo)
