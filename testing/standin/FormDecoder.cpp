/*
 * Turns raw request bodies into FormPart lists. The url-encoded path splits at "&" and unescapes
 * both sides of each pair; the multipart path takes the boundary from the content type, walks from
 * delimiter to delimiter and reads each part's headers. Both multipart steps share parameter(),
 * which picks one named value out of a header line.
 */
#include "standin/FormDecoder.h"

namespace Standin::FormDecoder {

namespace {

QByteArray formUnescape(QByteArray text)
{
    // Must come before percent decoding, or a literal plus sent as %2B would turn into a blank as
    // well.
    text.replace('+', ' ');
    return QByteArray::fromPercentEncoding(text);
}

QByteArray parameter(const QByteArray &header, const QByteArray &name, bool *found)
{
    // Parameters are split at ";" outside quotes; a quoted value ends at the
    // next quote, and a parameter given twice takes its last value.
    *found = false;
    QByteArray value;
    qsizetype pos = header.indexOf(';');
    while (pos >= 0 && pos < header.size()) {
        ++pos;
        const qsizetype eq = header.indexOf('=', pos);
        if (eq < 0)
            break;
        // Only the header's key is lower-cased, so callers must pass `name` in lower case.
        const QByteArray key = header.mid(pos, eq - pos).trimmed().toLower();
        qsizetype v = eq + 1;
        while (v < header.size() && header.at(v) == ' ')
            ++v;
        QByteArray current;
        qsizetype next;
        if (v < header.size() && header.at(v) == '"') {
            const qsizetype close = header.indexOf('"', v + 1);
            current = close < 0 ? header.mid(v + 1) : header.mid(v + 1, close - v - 1);
            // Searching from the closing quote keeps a quoted semicolon in the value:
            // filename="a;b.png" yields a;b.png. An unclosed quote takes the rest of the header
            // and ends the loop.
            next = close < 0 ? -1 : header.indexOf(';', close);
        } else {
            next = header.indexOf(';', v);
            current = (next < 0 ? header.mid(v) : header.mid(v, next - v)).trimmed();
        }
        if (key == name) {
            *found = true;
            value = current;
        }
        pos = next;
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
        // Only the first "=" separates, so "k=a=b" gives name k and data a=b; a pair without one
        // becomes a name with empty data.
        const qsizetype eq = pair.indexOf('=');
        FormPart p;
        p.name = QString::fromUtf8(formUnescape(eq < 0 ? pair : pair.left(eq)));
        p.data = eq < 0 ? QByteArray() : formUnescape(pair.mid(eq + 1));
        parts.append(p);
    }
    return parts;
}

// Parts are appended as they are parsed, so `parts` may already hold the earlier ones when this
// returns false.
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
    // At the top of each pass `pos` is at the start of a delimiter; "--" right after it closes the
    // body, CRLF opens another part.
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
        // The CRLF before a delimiter belongs to the framing, not to the data. An empty part
        // matches right at headerEnd + 4 and gets zero bytes.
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
