/*
 * Draws a disc on white pixel by pixel into raw PNG rows, then serves the encoded picture as an
 * avatar.
 */
#include "standin/AvatarPictures.h"

#include "standin/PngWriter.h"
#include "standin/StandinService.h"

namespace Standin {

QByteArray avatarPng(int width, int height, quint32 rgb)
{
    const quint8 r = quint8(rgb >> 16), g = quint8(rgb >> 8), b = quint8(rgb);
    QByteArray raw;
    // One filter byte and three colour bytes per pixel in each row: 48 x 48 takes 48 * 145 = 6960
    // bytes.
    raw.reserve(qsizetype(height) * (1 + width * 3));
    const double cx = width / 2.0, cy = height / 2.0, radius = qMin(width, height) * 0.45;
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // filter: none
        for (int x = 0; x < width; ++x) {
            // Measured from the pixel's centre, hence the 0.5, which keeps the disc symmetrical
            // for even and odd sizes.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const bool inside = dx * dx + dy * dy <= radius * radius;
            raw.append(char(inside ? r : 0xFF));
            raw.append(char(inside ? g : 0xFF));
            raw.append(char(inside ? b : 0xFF));
        }
    }
    return encodeRgbPng(width, height, raw);
}

QUrl publishAvatar(StandinService &service, const QString &name, int size, quint32 rgb)
{
    return service.serveBytes(QStringLiteral("/avatars/%1.png").arg(name), avatarPng(size, size, rgb), "image/png");
}

} // namespace Standin
