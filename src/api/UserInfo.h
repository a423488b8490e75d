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

    // Each text as it arrives is kept within this many UTF-8 bytes, as the
    // token is: the record is stored and saved with every setting. A longer
    // name or place is cut; a longer identifier, address or e-mail, which a
    // cut would make wrong, is dropped.
    static constexpr qsizetype maxTextBytes = 4096;

    static UserInfo fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const UserInfo &other) const = default;
};

} // namespace EarphoneApi

Q_DECLARE_METATYPE(EarphoneApi::UserInfo)
