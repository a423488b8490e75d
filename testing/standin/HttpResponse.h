#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace Standin {

// What a route answers. Content-Length and Connection are added on the wire.
struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpResponse bytes(const QByteArray &body, const QByteArray &contentType = "application/octet-stream",
                              int status = 200);
    static HttpResponse json(const QJsonValue &value, int status = 200);
    // The service's envelope {"errorCode", "message", "data"}; data is left
    // out when undefined.
    static HttpResponse envelope(int errorCode, const QString &message, const QJsonValue &data = QJsonValue::Undefined);
    static HttpResponse ok(const QJsonValue &data = QJsonValue::Undefined, const QString &message = QStringLiteral("success"));
    static HttpResponse plain(int code, const QByteArray &body = {});
};

} // namespace Standin
