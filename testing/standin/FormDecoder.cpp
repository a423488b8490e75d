#include "standin/FormDecoder.h"

namespace Standin::FormDecoder {

namespace {

QByteArray formUnescape(QByteArray text)
{
    text.replace('+', ' ');
    return QByteArray::fromPercentEncoding(text);
}

QByteArray parameter(const QByteArray &header, const QByteArray &name, bool *found)
{
    *found = false;
    QByteArray value;
    qsizetype pos = 0;
    const QByteArray lower = header.toLower();
    const QByteArray key = name + "=";
    while ((pos = lower.indexOf(key, pos)) >= 0) {
        const bool atStart = pos == 0 || lower.at(pos - 1) == ';' || lower.at(pos - 1) == ' ';
        qsizetype v = pos + key.size();
        pos = v;
        if (!atStart)
            continue;
        *found = true;
        if (v < header.size() && header.at(v) == '"') {
            const qsizetype end = header.indexOf('"', v + 1);
            value = end < 0 ? header.mid(v + 1) : header.mid(v + 1, end - v - 1);
        } else {
            const qsizetype end = header.indexOf(';', v);
            value = (end < 0 ? header.mid(v) : header.mid(v, end - v)).trimmed();
        }
    }
    return value;
}

} // namespace

QList<FormPart> decodeUrlEncoded(const QByteArray &body)
{
    QList<FormPart> parts;
    if (body.isEmpty())
        return parts;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        FormPart p;
        p.name = QString::fromUtf8(formUnescape(eq < 0 ? pair : pair.left(eq)));
        p.data = eq < 0 ? QByteArray() : formUnescape(pair.mid(eq + 1));
        parts.append(p);
    }
    return parts;
}

bool decodeMultipart(const QByteArray &contentType, const QByteArray &body, QList<FormPart> *parts)
{
    bool found = false;
    const QByteArray boundary = parameter(contentType, "boundary", &found);
    if (!found || boundary.isEmpty())
        return false;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return false;
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return true;
        if (body.mid(pos, 2) != "\r\n")
            return false;
        pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            return false;
        const qsizetype next = body.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0)
            return false;
        FormPart part;
        for (const QByteArray &line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                bool has = false;
                part.name = QString::fromUtf8(parameter(value, "name", &has));
                part.fileName = QString::fromUtf8(parameter(value, "filename", &part.hasFileName));
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        part.data = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts->append(part);
        pos = next + 2;
    }
}

} // namespace Standin::FormDecoder
