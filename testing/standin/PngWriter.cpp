/*
 * Assembles a PNG by hand: signature, then the IHDR, IDAT and IEND chunks, with the scanlines
 * compressed by qCompress. chunk() frames each payload using be32() and crc32().
 */
#include "standin/PngWriter.h"

#include <QtEndian>

#include <array>

namespace Standin {

namespace {

quint32 crc32(const QByteArray &data)
{
    // Built once, on first use, and shared by later calls.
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

// The length counts the payload alone, while the checksum also covers the four type letters. IEND
// has no payload, so its length is 0.
QByteArray chunk(const char *type, const QByteArray &payload)
{
    const QByteArray typed = QByteArray(type, 4) + payload;
    return be32(quint32(payload.size())) + typed + be32(crc32(typed));
}

} // namespace

QByteArray encodeRgbPng(int width, int height, const QByteArray &scanlines)
{
    // Width and height take 8 bytes and the five single bytes below complete the 13 that IHDR
    // requires.
    QByteArray header = be32(quint32(width)) + be32(quint32(height));
    header.append(char(8)); // bit depth
    header.append(char(2)); // colour type: RGB
    header.append(char(0)); // deflate
    header.append(char(0)); // adaptive filtering
    header.append(char(0)); // no interlace
    // qCompress gives a zlib stream after a 4-byte length of its own.
    const QByteArray zlib = qCompress(scanlines, 6).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", {});
}

} // namespace Standin
