#pragma once

#include <QJsonValue>
#include <QString>

namespace EarphoneApi {

// The decoded envelope of one reply. Codes 0 and up come from the service
// (0 is success); -1 to -3 are produced locally while decoding.
struct ApiResult
{
    int errorCode = 0;
    QString message;
    QJsonValue data = QJsonValue::Undefined;

    bool isSuccess() const { return errorCode == 0; }
};

} // namespace EarphoneApi
