#include "standin/AvatarPictures.h"

#include "standin/StandinService.h"

#include <QtEndian>

#include <array>

namespace Standin {

namespace {

quint32 crc32(const QByteArray &data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray be32(quint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

QByteArray chunk(const char *type, const QByteArray &payload)
{
    const QByteArray typed = QByteArray(type, 4) + payload;
    return be32(quint32(payload.size())) + typed + be32(crc32(typed));
}

} // namespace

QByteArray avatarPng(int width, int height, quint32 rgb)
{
    const quint8 r = quint8(rgb >> 16), g = quint8(rgb >> 8), b = quint8(rgb);
    QByteArray raw;
    raw.reserve(qsizetype(height) * (1 + width * 3));
    const double cx = width / 2.0, cy = height / 2.0, radius = qMin(width, height) * 0.45;
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // filter: none
        for (int x = 0; x < width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const bool inside = dx * dx + dy * dy <= radius * radius;
            raw.append(char(inside ? r : 0xFF));
            raw.append(char(inside ? g : 0xFF));
            raw.append(char(inside ? b : 0xFF));
        }
    }
    QByteArray header = be32(quint32(width)) + be32(quint32(height));
    header.append(char(8)); // bit depth
    header.append(char(2)); // colour type: RGB
    header.append(char(0)); // deflate
    header.append(char(0)); // adaptive filtering
    header.append(char(0)); // no interlace
    // qCompress gives a zlib stream after a 4-byte length of its own.
    const QByteArray zlib = qCompress(raw, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", {});
}

QUrl publishAvatar(StandinService &service, const QString &name, int size, quint32 rgb)
{
    return service.serveBytes(QStringLiteral("/avatars/%1.png").arg(name), avatarPng(size, size, rgb), "image/png");
}

} // namespace Standin
