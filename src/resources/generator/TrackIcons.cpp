/*
 * Paints 40x40 icons onto transparent images. An ordinary icon is built back to front, badge first
 * and then one glyph, so swapping those calls would hide the glyph under the opaque disc. Hover
 * changes both the ring and the glyph colour, while the playing icon fills its whole disc with the
 * gradient. The drawing helpers set pen and brush before painting and leave them changed.
 */
#include "TrackIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSize = 40;

QLinearGradient brandAcross()
{
    // The gradient runs in icon coordinates from x = 0 to 40, so a shape takes the colours of the
    // place where it lies.
    QLinearGradient g(0, kSize / 2.0, kSize, kSize / 2.0);
    g.setColorAt(0, QColor(0x16, 0x5D, 0xFF));
    g.setColorAt(0.5, QColor(0x7B, 0x61, 0xFF));
    g.setColorAt(1, QColor(0xF5, 0x3F, 0x3F));
    return g;
}

// A round badge: dark with a muted ring, or outlined with the brand
// gradient under the pointer.
void badge(QPainter &p, bool hover)
{
    const QRectF outer(1, 1, kSize - 2, kSize - 2);
    p.setPen(Qt::NoPen);
    if (hover) {
        p.setBrush(brandAcross());
        p.drawEllipse(outer);
    } else {
        p.setBrush(QColor(0x3A, 0x3B, 0x52));
        p.drawEllipse(outer);
    }
    // A smaller disc covers the middle of the first one, so only a 1.5 pixel rim stays visible as
    // the ring.
    p.setBrush(QColor(0x25, 0x26, 0x38));
    p.drawEllipse(outer.adjusted(1.5, 1.5, -1.5, -1.5));
}

void musicGlyph(QPainter &p, const QColor &c)
{
    p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(17, 27), QPointF(17, 12));
    p.drawLine(QPointF(27, 25), QPointF(27, 10));
    p.drawLine(QPointF(17, 12), QPointF(27, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The heads reach 0.7 pixels past their stems (14.5 + 3.2 = 17.7 against x = 17), so the two
    // join without a gap.
    p.drawEllipse(QPointF(14.5, 27.5), 3.2, 2.6);
    p.drawEllipse(QPointF(24.5, 25.5), 3.2, 2.6);
}

void gameGlyph(QPainter &p, const QColor &c)
{
    QPainterPath pad;
    pad.addRoundedRect(QRectF(9, 14, 22, 13), 6.5, 6.5);
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pad);
    p.drawLine(QPointF(14, 20.5), QPointF(18, 20.5));
    p.drawLine(QPointF(16, 18.5), QPointF(16, 22.5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(24, 19), 1.4, 1.4);
    p.drawEllipse(QPointF(26.5, 22), 1.4, 1.4);
}

void movieGlyph(QPainter &p, const QColor &c)
{
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(10, 16, 20, 13), 2, 2);
    QPainterPath clapper;
    clapper.moveTo(10, 16);
    clapper.lineTo(28, 10.5);
    p.drawPath(clapper);
    p.drawLine(QPointF(15, 14.5), QPointF(17, 17));
    p.drawLine(QPointF(21, 12.7), QPointF(23, 15.3));
}

} // namespace

QImage testTrackIcon(TestTrack track, bool hover)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size starts with undefined pixels, so it must be cleared before
    // painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    badge(p, hover);
    const QColor glyph = hover ? QColor(Qt::white) : QColor(0xB8, 0xBA, 0xCC);
    switch (track) {
    case TestTrack::Music:
        musicGlyph(p, glyph);
        break;
    case TestTrack::Game:
        gameGlyph(p, glyph);
        break;
    case TestTrack::Movie:
        movieGlyph(p, glyph);
        break;
    }
    return image;
}

QImage testTrackPlayingIcon()
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(brandAcross());
    p.drawEllipse(QRectF(1, 1, kSize - 2, kSize - 2));
    // Level bars: something is sounding.
    p.setBrush(Qt::white);
    const qreal heights[] = {8, 16, 11, 18, 9};
    for (int i = 0; i < 5; ++i) {
        // Bars are 2.6 wide at a pitch of 4.4, spanning x = 10 to 30.2, and each is centred on y =
        // 20.
        const qreal x = 10 + i * 4.4;
        p.drawRoundedRect(QRectF(x, 20 - heights[i] / 2, 2.6, heights[i]), 1.3, 1.3);
    }
    return image;
}
