/*
 * Lookups over an already parsed request: headers by lower-cased name, form fields through part(),
 * and the body as JSON. Each lookup scans in wire order and returns the first match.
 */
#include "standin/HttpRequest.h"

#include <QJsonDocument>

namespace Standin {

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    const QByteArray key = name.toLower();
    for (const auto &h : headers)
        if (h.first == key)
            return true;
    return false;
}

// Empty for an absent header as well as for an empty one; hasHeader() tells them apart.
QByteArray HttpRequest::header(const QByteArray &name) const
{
    const QByteArray key = name.toLower();
    for (const auto &h : headers)
        if (h.first == key)
            return h.second;
    return {};
}

bool HttpRequest::hasField(const QString &name) const { return part(name) != nullptr; }

QString HttpRequest::field(const QString &name) const
{
    const FormPart *p = part(name);
    return p ? p->text() : QString();
}

QStringList HttpRequest::fieldNames() const
{
    QStringList names;
    for (const FormPart &p : parts)
        names.append(p.name);
    return names;
}

// The pointer refers into `parts` and is valid only while that list stays unchanged.
const FormPart *HttpRequest::part(const QString &name) const
{
    for (const FormPart &p : parts)
        if (p.name == name)
            return &p;
    return nullptr;
}

// Invalid JSON and a top-level array both give an empty object.
QJsonObject HttpRequest::json() const { return QJsonDocument::fromJson(body).object(); }

} // namespace Standin
