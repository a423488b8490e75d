/*
 * Builds responses in layers: ok() fills in an envelope, envelope() wraps its values in a JSON
 * object, and json() and plain() both end in bytes(), which sets status, body and Content-Type.
 */
#include "standin/HttpResponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Standin {

HttpResponse HttpResponse::bytes(const QByteArray &body, const QByteArray &contentType, int status)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.headers.append({"Content-Type", contentType});
    return r;
}

HttpResponse HttpResponse::json(const QJsonValue &value, int status)
{
    // A value that is neither array nor object, such as a number, is sent as {}.
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return bytes(doc.toJson(QJsonDocument::Compact), "application/json; charset=utf-8", status);
}

HttpResponse HttpResponse::envelope(int errorCode, const QString &message, const QJsonValue &data)
{
    QJsonObject o;
    o.insert(QStringLiteral("errorCode"), errorCode);
    o.insert(QStringLiteral("message"), message);
    // A null value is not undefined, so it is still written as "data":null.
    if (!data.isUndefined())
        o.insert(QStringLiteral("data"), data);
    return json(o);
}

// Success is errorCode 0; every envelope goes out with HTTP status 200.
HttpResponse HttpResponse::ok(const QJsonValue &data, const QString &message)
{
    return envelope(0, message, data);
}

HttpResponse HttpResponse::plain(int code, const QByteArray &body)
{
    return bytes(body, "text/plain; charset=utf-8", code);
}

} // namespace Standin
