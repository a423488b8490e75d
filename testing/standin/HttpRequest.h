#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

namespace Standin {

// One field of a decoded form body: a url-encoded pair or a multipart part.
struct FormPart
{
    QString name;
    QString fileName;       // raw filename parameter, as sent
    bool hasFileName = false;
    QByteArray contentType; // multipart only
    QByteArray data;        // decoded value bytes

    QString text() const { return QString::fromUtf8(data); }
};

// A request as the stand-in received it.
struct HttpRequest
{
    QByteArray method;
    QString path;          // decoded URL path, e.g. "/index.php/home/account/login"
    QString endpoint;      // path below the API base ("home/account/login"), empty outside it
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, wire order
    QByteArray body;
    QList<FormPart> parts; // decoded url-encoded or multipart body, wire order
    bool formDecodeFailed = false;

    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const;
    QByteArray contentType() const { return header("content-type"); }
    bool isMultipart() const { return contentType().startsWith("multipart/form-data"); }

    bool hasField(const QString &name) const;
    QString field(const QString &name) const;
    QStringList fieldNames() const;
    const FormPart *part(const QString &name) const;
    // The body as a JSON object; empty when it is not one.
    QJsonObject json() const;
};

} // namespace Standin
