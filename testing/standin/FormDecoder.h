#pragma once

#include "standin/HttpRequest.h"

#include <QByteArray>
#include <QList>

namespace Standin {

// Decodes bodies the way a typical server-side form parser does: in
// url-encoded bodies "+" is a blank and %XX a byte; multipart parts are split
// at the boundary and their Content-Disposition parameters read as quoted
// strings that end at the next quote (a later duplicate parameter wins).
namespace FormDecoder {

QList<FormPart> decodeUrlEncoded(const QByteArray &body);
// False when the body does not follow the multipart framing.
bool decodeMultipart(const QByteArray &contentType, const QByteArray &body, QList<FormPart> *parts);

} // namespace FormDecoder

} // namespace Standin
