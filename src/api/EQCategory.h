#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

namespace EarphoneApi {

// A preset category or game type. Members that are not JSON strings read
// as empty.
struct EQCategory
{
    QString id;
    QString name;
    QString pid;
    QString sort;
    QString lang;

    static EQCategory fromJson(const QJsonObject &object);

    bool operator==(const EQCategory &other) const = default;
};

} // namespace EarphoneApi

Q_DECLARE_METATYPE(EarphoneApi::EQCategory)
