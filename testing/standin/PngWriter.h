#pragma once

// The stand-in's own PNG writer (no Qt Gui), so a decoding fault on the
// client's side is never hidden by an encoder the client shares.

#include <QByteArray>

namespace Standin {

// An 8-bit RGB PNG of width x height from `scanlines`: each row a filter byte
// (0) followed by width RGB triples.
QByteArray encodeRgbPng(int width, int height, const QByteArray &scanlines);

} // namespace Standin
