#pragma once

// Avatar pictures for the account tests, written by the stand-in itself (its
// own PNG writer, no Qt Gui), so a decoding fault on the client's side is
// not hidden by a shared encoder.
//
//     QUrl small = Standin::publishAvatar(service, "a", 48, 0xFF3366);
//     QUrl large = Standin::publishAvatar(service, "b", 640, 0x33CC66);
//     service.setFault(small.path(), Standin::Fault::delay(300));

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace Standin {

class StandinService;

// A PNG of width x height: an opaque disc of `rgb` (0xRRGGBB) on white, so a
// client that crops or scales it shows the colour in its centre.
QByteArray avatarPng(int width, int height, quint32 rgb);
// Serves a size x size avatar at "/avatars/<name>.png" and returns its URL.
QUrl publishAvatar(StandinService &service, const QString &name, int size, quint32 rgb);

} // namespace Standin
