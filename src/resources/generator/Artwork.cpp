/*
 * Paints the program's pictures with QPainter and can wrap a PNG in an icon file. allArtwork() is
 * the way in: each row pairs two names with a function that returns a finished QImage, so building
 * the table paints nothing. The painters share one palette and a few helpers for clear canvases,
 * gradients and the recurring headset figure. They keep no state between calls. Later strokes
 * cover earlier ones, which makes the order of the drawing calls part of each design.
 */
#include "Artwork.h"
#include "TrackIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>

#include <cmath>

namespace {

const QColor kCanvas(20, 21, 35);      // #141523
const QColor kField(37, 38, 56);       // #252638
const QColor kMuted(136, 138, 158);    // #888A9E
const QColor kBlue(0x16, 0x5D, 0xFF);
const QColor kViolet(0x7B, 0x61, 0xFF);
const QColor kRed(0xF5, 0x3F, 0x3F);
const QColor kPurple(0x65, 0x32, 0xCB);

// A new QImage holds undefined pixels, so without the fill whatever is not painted over would show
// as noise.
QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Render hints belong to one painter, so each new QPainter needs this call before its first shape.
void smooth(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// Both ends share one y, so the colour depends on x alone. r is in the painter's current
// coordinates, and beyond its sides the end colours go on.
QLinearGradient brand(const QRectF &r)
{
    QLinearGradient g(r.left(), r.center().y(), r.right(), r.center().y());
    g.setColorAt(0, kBlue);
    g.setColorAt(0.5, kViolet);
    g.setColorAt(1, kRed);
    return g;
}

QColor withAlpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// Fades from the given colour at the centre to the same colour at alpha 0 on the rim, so the disc
// shows no edge. The painter is left without a pen and with this gradient as brush; callers that
// go on drawing must set their own.
void glow(QPainter &p, QPointF centre, qreal radius, QColor colour)
{
    QRadialGradient g(centre, radius);
    g.setColorAt(0, colour);
    g.setColorAt(1, withAlpha(colour, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}

// A headset seen from the front, drawn into `box`: a headband arc and two
// ear cups with an accent ring. `mic` adds a boom microphone on the left.
void drawHeadset(QPainter &p, const QRectF &box, QColor shell, QColor accent, bool mic)
{
    // Every length is a fraction of the box, so one figure serves the 44 px box of the tray logo
    // and the 320 px box of a 400 px picture alike.
    const qreal w = box.width();
    const qreal h = box.height();
    const QPointF c = box.center();
    // The pens and brushes set here would otherwise leak into the caller's later drawing.
    p.save();
    smooth(p);

    // Headband.
    QPainterPath band;
    // In a 100 x 100 box the arc's ellipse spans x 14 to 86 and y 8 to 86; its upper half ends at
    // y 47, behind the cups, which start at y 42 and are painted later.
    const QRectF arc(c.x() - w * 0.36, box.top() + h * 0.08, w * 0.72, h * 0.78);
    // Qt counts angles counter-clockwise from three o'clock: 180 is the left end, and a sweep of
    // -180 runs over the top to the right.
    band.arcMoveTo(arc, 180);
    band.arcTo(arc, 180, -180);
    QPen bandPen(shell.darker(115), w * 0.075, Qt::SolidLine, Qt::RoundCap);
    p.setPen(bandPen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(band);
    QPen bandLight(shell.lighter(140), w * 0.018, Qt::SolidLine, Qt::RoundCap);
    p.setPen(bandLight);
    QPainterPath inner;
    const QRectF arc2 = arc.adjusted(w * 0.02, h * 0.02, -w * 0.02, 0);
    inner.arcMoveTo(arc2, 160);
    inner.arcTo(arc2, 160, -140);
    p.drawPath(inner);

    // Ear cups.
    for (int side : {-1, 1}) {
        // side is -1 for the left cup and 1 for the right. In a 100 x 100 box the left cup has its
        // centre at (16, 62) and covers x 3 to 29 and y 42 to 82.
        const QPointF cup(c.x() + side * w * 0.34, box.top() + h * 0.62);
        const QRectF outer(cup.x() - w * 0.13, cup.y() - h * 0.2, w * 0.26, h * 0.4);
        QLinearGradient body(outer.topLeft(), outer.bottomRight());
        body.setColorAt(0, shell.lighter(135));
        body.setColorAt(1, shell.darker(150));
        p.setPen(QPen(withAlpha(Qt::white, 60), w * 0.006));
        p.setBrush(body);
        p.drawRoundedRect(outer, outer.width() * 0.45, outer.width() * 0.45);
        const QRectF ring = outer.adjusted(w * 0.03, h * 0.05, -w * 0.03, -h * 0.05);
        p.setPen(QPen(accent, w * 0.018));
        p.setBrush(withAlpha(accent, 40));
        p.drawRoundedRect(ring, ring.width() * 0.45, ring.width() * 0.45);
        // Yoke joining cup and band.
        p.setPen(QPen(shell.darker(130), w * 0.03, Qt::SolidLine, Qt::RoundCap));
        // The factor side tilts both yokes towards the middle: in the same box the left one runs
        // from (16, 42) to (17, 32).
        p.drawLine(QPointF(cup.x(), outer.top()), QPointF(cup.x() - side * w * 0.01, outer.top() - h * 0.1));
    }

    if (mic) {
        // In a 100 x 100 box the boom begins inside the left cup at (10, 72), bends down and to
        // the right and ends at (30, 96); the tip disc sits one unit further on.
        const QPointF start(c.x() - w * 0.4, box.top() + h * 0.72);
        QPainterPath boom(start);
        boom.cubicTo(start + QPointF(-w * 0.02, h * 0.16), start + QPointF(w * 0.1, h * 0.24),
                     start + QPointF(w * 0.2, h * 0.24));
        p.setPen(QPen(shell.darker(120), w * 0.022, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(boom);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(start + QPointF(w * 0.21, h * 0.24), w * 0.025, w * 0.025);
    }
    p.restore();
}

QImage headsetPicture(int size, QColor shell, QColor accent, bool mic, bool halo)
{
    QImage image = blank(size, size);
    QPainter p(&image);
    smooth(p);
    // Painted first so that the glow lies behind the headset; at size 400 its centre is (200, 220)
    // and its radius 180.
    if (halo)
        glow(p, QPointF(size / 2.0, size * 0.55), size * 0.45, withAlpha(accent, 70));
    drawHeadset(p, QRectF(size * 0.1, size * 0.1, size * 0.8, size * 0.8), shell, accent, mic);
    return image;
}

QImage background()
{
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(kCanvas);
    QPainter p(&image);
    smooth(p);
    glow(p, QPointF(930, 260), 620, withAlpha(kPurple, 90));
    glow(p, QPointF(180, 690), 520, withAlpha(kBlue, 55));
    glow(p, QPointF(1240, 720), 360, withAlpha(kRed, 40));
    // Faint contour lines give the surface some depth.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 9; ++i) {
        // Alpha falls from 10 on the innermost ring to 2 on the ninth, while the radii grow from
        // 180 x 120 to 740 x 504. More than eleven rings would make the alpha negative.
        p.setPen(QPen(withAlpha(Qt::white, 10 - i), 1));
        p.drawEllipse(QPointF(930, 260), 180.0 + i * 70, 120.0 + i * 48);
    }
    return image;
}

QImage defaultAvatar(int size, bool ring)
{
    QImage image = blank(size, size);
    QPainter p(&image);
    smooth(p);
    const QRectF r(0, 0, size, size);
    p.setPen(Qt::NoPen);
    if (ring) {
        p.setBrush(brand(r));
        p.drawEllipse(r);
        p.setBrush(kField);
        // The field disc covers the middle of the gradient disc and leaves a ring of 4 percent of
        // the size, 4.8 px at 120.
        p.drawEllipse(r.adjusted(size * 0.04, size * 0.04, -size * 0.04, -size * 0.04));
    } else {
        p.setBrush(kField);
        p.drawEllipse(r);
    }
    // At size 100 the shoulders span x 16 to 84 at y 98, where the disc is only about 28 wide, so
    // without the clip they would stick out of the circle.
    p.setClipPath([&] { QPainterPath c; c.addEllipse(r.adjusted(1, 1, -1, -1)); return c; }());
    p.setBrush(kMuted);
    p.drawEllipse(QPointF(size / 2.0, size * 0.4), size * 0.18, size * 0.18);
    p.drawEllipse(QPointF(size / 2.0, size * 0.98), size * 0.34, size * 0.3);
    return image;
}

// Letter strokes on a 10x14 grid, drawn as polylines.
QVector<QVector<QPointF>> letterStrokes(QChar ch)
{
    // Characters without strokes give an empty list; wordmark() then paints nothing but still
    // moves on by one letter. O is not here because wordmark() draws it as an ellipse.
    switch (ch.toLatin1()) {
    case 'K': return {{{0, 0}, {0, 14}}, {{9, 0}, {1, 7.5}, {9, 14}}};
    case 'A': return {{{0, 14}, {5, 0}, {10, 14}}, {{2.2, 9}, {7.8, 9}}};
    case 'V': return {{{0, 0}, {5, 14}, {10, 0}}};
    case 'R': return {{{0, 14}, {0, 0}, {6, 0}, {9, 2}, {9, 5}, {6, 7}, {0, 7}}, {{5, 7}, {9.5, 14}}};
    default: return {};
    }
}

QImage wordmark()
{
    QImage image = blank(93, 20);
    QPainter p(&image);
    smooth(p);
    const QRectF all(0, 0, 93, 20);
    // The gradient lies in the pen and spans the whole image, so the colour runs through the word
    // and does not restart at each letter.
    QPen pen(QBrush(brand(all)), 2.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QString text = QStringLiteral("KAVRO");
    // Each letter starts 17 px after the last, at 3, 20, 37, 54 and 71. The O ends at 83, inside
    // the 93 px width.
    qreal x = 3;
    for (QChar ch : text) {
        if (ch == QLatin1Char('O')) {
            p.drawEllipse(QRectF(x, 3, 12, 14));
            x += 17;
            continue;
        }
        for (const auto &stroke : letterStrokes(ch)) {
            QPolygonF poly;
            for (QPointF pt : stroke)
                poly << QPointF(x + pt.x() * 1.1, 3 + pt.y());
            p.drawPolyline(poly);
        }
        x += 17;
    }
    return image;
}

QImage trayLogo()
{
    QImage image = blank(64, 64);
    QPainter p(&image);
    smooth(p);
    const QRectF r(2, 2, 60, 60);
    p.setPen(Qt::NoPen);
    p.setBrush(brand(r));
    p.drawRoundedRect(r, 16, 16);
    drawHeadset(p, QRectF(10, 10, 44, 44), QColor(245, 245, 250), QColor(255, 255, 255), false);
    return image;
}

QImage appIcon()
{
    // 256 x 256 is the size that the header from iconFileFromPng() states, so the two have to
    // change together.
    QImage image = blank(256, 256);
    QPainter p(&image);
    smooth(p);
    const QRectF r(8, 8, 240, 240);
    p.setPen(Qt::NoPen);
    p.setBrush(kCanvas);
    p.drawRoundedRect(r, 56, 56);
    p.setPen(QPen(QBrush(brand(r)), 8));
    p.setBrush(Qt::NoBrush);
    // An 8 px pen is centred on its path; insetting by 4 puts its outer edge on the tile's edge,
    // and radius 52 instead of 56 keeps the corners concentric.
    p.drawRoundedRect(r.adjusted(4, 4, -4, -4), 52, 52);
    drawHeadset(p, QRectF(40, 36, 176, 176), QColor(230, 230, 240), kViolet, false);
    return image;
}

QImage computer()
{
    QImage image = blank(160, 160);
    QPainter p(&image);
    smooth(p);
    glow(p, QPointF(80, 80), 74, withAlpha(kBlue, 45));
    const QRectF screen(22, 32, 116, 76);
    p.setPen(QPen(QColor(228, 228, 228), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(withAlpha(kField, 230));
    p.drawRoundedRect(screen, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(brand(screen));
    p.drawRoundedRect(screen.adjusted(10, 10, -10, -10), 4, 4);
    p.setPen(QPen(QColor(228, 228, 228), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(80, 110), QPointF(80, 126));
    p.drawLine(QPointF(56, 128), QPointF(104, 128));
    return image;
}

QImage dongle()
{
    QImage image = blank(160, 160);
    QPainter p(&image);
    smooth(p);
    glow(p, QPointF(80, 80), 74, withAlpha(kViolet, 45));
    // From here (0, 0) is the centre of the picture, and everything drawn turns 35 degrees
    // counter-clockwise. The glow comes before, in plain image coordinates.
    p.translate(80, 80);
    p.rotate(-35);
    const QRectF plug(-14, -62, 28, 34);
    p.setPen(QPen(QColor(228, 228, 228), 3.5, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plug);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(228, 228, 228));
    p.drawRect(QRectF(-7, -54, 5, 6));
    p.drawRect(QRectF(2, -54, 5, 6));
    const QRectF body(-22, -28, 44, 82);
    QLinearGradient g(body.topLeft(), body.bottomRight());
    g.setColorAt(0, QColor(52, 53, 74));
    g.setColorAt(1, QColor(30, 31, 48));
    p.setPen(QPen(QColor(228, 228, 228), 3.5));
    p.setBrush(g);
    p.drawRoundedRect(body, 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(brand(body));
    p.drawEllipse(QPointF(0, 28), 7, 7);
    return image;
}

QImage bootHeadset()
{
    QImage image = blank(160, 160);
    QPainter p(&image);
    smooth(p);
    glow(p, QPointF(80, 84), 74, withAlpha(kRed, 40));
    drawHeadset(p, QRectF(16, 14, 128, 128), QColor(228, 228, 228), kViolet, false);
    return image;
}

QImage toastIcon(bool ok)
{
    QImage image = blank(32, 32);
    QPainter p(&image);
    smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(ok ? QColor(0, 214, 139) : QColor(234, 25, 57));
    p.drawEllipse(QRectF(1, 1, 30, 30));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (ok) {
        p.drawPolyline(QPolygonF({QPointF(9, 16.5), QPointF(14, 21.5), QPointF(23, 11)}));
    } else {
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
    }
    return image;
}

// The close cross of the share-to-cloud dialog, drawn at twice its 20x20 size.
QImage shareDialogCloseCross()
{
    QImage image = blank(40, 40);
    QPainter p(&image);
    smooth(p);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(11, 11), QPointF(29, 29));
    p.drawLine(QPointF(29, 11), QPointF(11, 29));
    return image;
}

// The check mark inside a chosen mode box: white on transparent, 10x8.
QImage modeCheckMark()
{
    QImage image = blank(10, 8);
    QPainter p(&image);
    smooth(p);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // With half of the 1.6 px pen added, the mark covers x 0.4 to 9.6 and y 0.6 to 7.4, so it just
    // fits the 10 x 8 canvas uncut.
    p.drawPolyline(QPolygonF({QPointF(1.2, 4.2), QPointF(3.8, 6.6), QPointF(8.8, 1.4)}));
    return image;
}

QImage eye(bool open)
{
    QImage image = blank(40, 40); // shown at 20x20; drawn at twice the size
    QPainter p(&image);
    smooth(p);
    p.setPen(QPen(kMuted, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath lid;
    lid.moveTo(4, 20);
    // A quadratic curve reaches only halfway to its control point: from y 20 towards 4, the lid
    // peaks at 12.
    lid.quadTo(20, 4, 36, 20);
    if (open) {
        lid.quadTo(20, 36, 4, 20);
        p.drawPath(lid);
        p.setBrush(kMuted);
        p.drawEllipse(QPointF(20, 20), 5, 5);
    } else {
        QPainterPath closed;
        closed.moveTo(4, 18);
        closed.quadTo(20, 32, 36, 18);
        p.drawPath(closed);
        for (qreal x : {10.0, 20.0, 30.0}) {
            // The closed lid is lowest in the middle, at y 25, so the middle lash starts lower
            // than the outer two.
            const qreal y = x == 20.0 ? 25.0 : 23.0;
            p.drawLine(QPointF(x, y), QPointF(x + (x - 20) * 0.15, y + 6));
        }
    }
    return image;
}

// The 22 px close cross of the account and share dialogs.
QImage closeCross()
{
    QImage image = blank(22, 22);
    QPainter p(&image);
    smooth(p);
    p.setPen(QPen(kMuted, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 6), QPointF(16, 16));
    p.drawLine(QPointF(16, 6), QPointF(6, 16));
    return image;
}

// The pencil of the nickname row, shown at 14 x 14.
QImage pencil()
{
    QImage image = blank(28, 28);
    QPainter p(&image);
    smooth(p);
    p.setPen(QPen(kMuted, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath body;
    body.moveTo(6, 22);
    body.lineTo(7, 17);
    body.lineTo(18, 6);
    body.lineTo(22, 10);
    body.lineTo(11, 21);
    body.closeSubpath();
    p.drawPath(body);
    p.drawLine(QPointF(15, 9), QPointF(19, 13));
    return image;
}

QImage tuningIcon()
{
    QImage image = blank(40, 40);
    QPainter p(&image);
    smooth(p);
    const qreal xs[] = {10, 20, 30};
    const qreal knobs[] = {24, 13, 20};
    for (int i = 0; i < 3; ++i) {
        // Set again in each pass, since the knob before has turned the pen off.
        p.setPen(QPen(kMuted, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(xs[i], 6), QPointF(xs[i], 34));
        p.setPen(Qt::NoPen);
        // The gradient covers the whole icon, so the knobs differ: blue to violet at x 10, violet
        // at 20, violet to red at 30.
        p.setBrush(brand(QRectF(0, 0, 40, 40)));
        p.drawEllipse(QPointF(xs[i], knobs[i]), 5, 5);
    }
    return image;
}

// The tuning instruction picture: an equalizer chart with its ten points
// and a hand-drawn drag hint.
QImage tuningInstruction()
{
    QImage image(716, 327, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    smooth(p);
    const QRectF panel(0.5, 0.5, 715, 326);
    p.setPen(Qt::NoPen);
    p.setBrush(kField);
    p.drawRoundedRect(panel, 16, 16);
    const QRectF chart(48, 36, 620, 240);
    p.setPen(QPen(withAlpha(Qt::white, 22), 1));
    for (int i = 0; i <= 6; ++i)
        p.drawLine(QPointF(chart.left(), chart.top() + i * chart.height() / 6),
                   QPointF(chart.right(), chart.top() + i * chart.height() / 6));
    for (int i = 0; i <= 9; ++i)
        p.drawLine(QPointF(chart.left() + i * chart.width() / 9, chart.top()),
                   QPointF(chart.left() + i * chart.width() / 9, chart.bottom()));
    // Gains are fractions of 45 percent of the chart height around the middle, y 156: point 7 with
    // 0.5 lies at 156 - 54 = 102.
    const qreal gains[] = {0.2, 0.45, 0.3, -0.1, -0.35, -0.2, 0.15, 0.5, 0.35, 0.1};
    QPainterPath curve;
    QVector<QPointF> points;
    for (int i = 0; i < 10; ++i)
        points << QPointF(chart.left() + i * chart.width() / 9, chart.center().y() - gains[i] * chart.height() * 0.45);
    curve.moveTo(points.first());
    for (int i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        // Both control points lie midway between neighbours, each at the height of its own end.
        // The curve is thus level at every point and does not overshoot between two.
        const qreal dx = (b.x() - a.x()) / 2;
        curve.cubicTo(a + QPointF(dx, 0), b - QPointF(dx, 0), b);
    }
    // A copy is closed along the chart's bottom for the fill; closing the curve itself would
    // stroke the border too.
    QPainterPath fill = curve;
    fill.lineTo(chart.bottomRight());
    fill.lineTo(chart.bottomLeft());
    fill.closeSubpath();
    QLinearGradient under(chart.topLeft(), chart.bottomLeft());
    under.setColorAt(0, withAlpha(kViolet, 110));
    under.setColorAt(1, withAlpha(kViolet, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(under);
    p.drawPath(fill);
    p.setPen(QPen(QBrush(brand(chart)), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    for (int i = 0; i < points.size(); ++i) {
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(i == 7 ? kRed : kCanvas);
        p.drawEllipse(points[i], i == 7 ? 9 : 6, i == 7 ? 9 : 6);
    }
    // Drag hint on the highlighted point: a double arrow.
    const QPointF h = points[7];
    p.setPen(QPen(withAlpha(Qt::white, 200), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(h + QPointF(0, -22), h + QPointF(0, -52));
    p.drawPolyline(QPolygonF({h + QPointF(-7, -44), h + QPointF(0, -52), h + QPointF(7, -44)}));
    p.drawLine(h + QPointF(0, 22), h + QPointF(0, 52));
    p.drawPolyline(QPolygonF({h + QPointF(-7, 44), h + QPointF(0, 52), h + QPointF(7, 44)}));
    return image;
}

QImage surroundLayer(bool inner)
{
    // Both layers have the same canvas and centre, so they line up when laid on each other. The
    // inner glow ends at radius 80 and the circles start at 96, which keeps a gap.
    QImage image = blank(400, 382);
    QPainter p(&image);
    smooth(p);
    const QPointF c(200, 191);
    if (inner) {
        glow(p, c, 80, withAlpha(kViolet, 150));
        p.setPen(QPen(QBrush(brand(QRectF(140, 131, 120, 120))), 3));
        p.setBrush(withAlpha(kCanvas, 200));
        p.drawEllipse(c, 56, 56);
        drawHeadset(p, QRectF(166, 157, 68, 68), QColor(228, 228, 228), kViolet, false);
    } else {
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(withAlpha(kViolet, 150 - i * 40), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, 96.0 + i * 30, 96.0 + i * 30);
        }
        p.setPen(Qt::NoPen);
        for (int k = 0; k < 8; ++k) {
            // Eight dots sit on the middle circle, 45 degrees apart. As y points down, k = 2 is at
            // the bottom, (200, 317); even ones, on the axes, are red and the diagonal ones blue.
            const qreal a = k * M_PI / 4;
            p.setBrush(k % 2 ? kBlue : kRed);
            p.drawEllipse(c + QPointF(std::cos(a) * 126, std::sin(a) * 126), 5, 5);
        }
    }
    return image;
}

// Bakes the arguments into the instantiation, so that the result is a plain function without
// parameters, as the table rows need. The order is size, shell colour, accent colour, mic and
// halo.
template <int Size, int R, int G, int B, int AR, int AG, int AB, bool Mic, bool Halo>
QImage headsetOf()
{
    return headsetPicture(Size, QColor(R, G, B), QColor(AR, AG, AB), Mic, Halo);
}

} // namespace

const QVector<Artwork> &allArtwork()
{
    // Built on the first call and kept until the program ends, so the reference stays usable.
    // Where the first name has a space or '#', the second has neither, as with theme_6E00FF.png.
    static const QVector<Artwork> list = {
        {QStringLiteral("images/kavro.ico"), QStringLiteral("kavro.ico"), appIcon},
        {QStringLiteral("images/murnlotLogo.png"), QStringLiteral("murnlotLogo.png"), trayLogo},
        {QStringLiteral("images/kavroLogo.png"), QStringLiteral("kavroLogo.png"), wordmark},
        {QStringLiteral("images/background.png"), QStringLiteral("background.png"), background},
        {QStringLiteral("images/headPortrait.png"), QStringLiteral("headPortrait.png"), [] { return defaultAvatar(72, false); }},
        {QStringLiteral("images/personalheadPortrait.png"), QStringLiteral("personalheadPortrait.png"), [] { return defaultAvatar(120, true); }},
        {QStringLiteral("images/headCard.png"), QStringLiteral("headCard.png"), [] { return defaultAvatar(48, false); }},
        {QStringLiteral("images/tessal-red.png"), QStringLiteral("tessal-red.png"), headsetOf<400, 40, 40, 46, 234, 25, 57, false, true>},
        {QStringLiteral("images/earphones.png"), QStringLiteral("earphones.png"), headsetOf<400, 58, 60, 78, 123, 97, 255, false, true>},
        {QStringLiteral("images/hx7.png"), QStringLiteral("hx7.png"), headsetOf<400, 30, 30, 34, 22, 93, 255, true, true>},
        {QStringLiteral("images/Group 18057.png"), QStringLiteral("theme_18057.png"), headsetOf<400, 25, 25, 25, 255, 109, 109, false, true>},
        {QStringLiteral("images/#6E00FF.png"), QStringLiteral("theme_6E00FF.png"), headsetOf<400, 207, 207, 209, 182, 106, 255, false, true>},
        {QStringLiteral("images/Group 18056.png"), QStringLiteral("theme_18056.png"), headsetOf<400, 27, 26, 28, 200, 106, 255, false, true>},
        {QStringLiteral("images/Group 18058.png"), QStringLiteral("theme_18058.png"), headsetOf<400, 255, 255, 255, 163, 163, 163, false, true>},
        {QStringLiteral("images/Group 18059.png"), QStringLiteral("theme_18059.png"), headsetOf<400, 222, 222, 222, 255, 210, 221, false, true>},
        {QStringLiteral("images/Group computer.png"), QStringLiteral("boot_computer.png"), computer},
        {QStringLiteral("images/Group dongle.png"), QStringLiteral("boot_dongle.png"), dongle},
        {QStringLiteral("images/Group earphones.png"), QStringLiteral("boot_earphones.png"), bootHeadset},
        {QStringLiteral("images/succeed.png"), QStringLiteral("succeed.png"), [] { return toastIcon(true); }},
        {QStringLiteral("images/fail.png"), QStringLiteral("fail.png"), [] { return toastIcon(false); }},
        {QStringLiteral("images/visible.png"), QStringLiteral("visible.png"), [] { return eye(true); }},
        {QStringLiteral("images/invisible.png"), QStringLiteral("invisible.png"), [] { return eye(false); }},
        {QStringLiteral("images/shareClose.png"), QStringLiteral("shareClose.png"), closeCross},
        {QStringLiteral("images/headphone_rename_edit.png"), QStringLiteral("headphone_rename_edit.png"), pencil},
        {QStringLiteral("images/tiaoyin.png"), QStringLiteral("tiaoyin.png"), tuningIcon},
        {QStringLiteral("images/shuoming.png"), QStringLiteral("shuoming.png"), tuningInstruction},
        {QStringLiteral("images/surround_inner.png"), QStringLiteral("surround_inner.png"), [] { return surroundLayer(true); }},
        {QStringLiteral("images/surround_middle.png"), QStringLiteral("surround_middle.png"), [] { return surroundLayer(false); }},
        {QStringLiteral("images/music.png"), QStringLiteral("music.png"), [] { return testTrackIcon(TestTrack::Music, false); }},
        {QStringLiteral("images/hoverMusic.png"), QStringLiteral("hoverMusic.png"), [] { return testTrackIcon(TestTrack::Music, true); }},
        {QStringLiteral("images/game.png"), QStringLiteral("game.png"), [] { return testTrackIcon(TestTrack::Game, false); }},
        {QStringLiteral("images/hoverGame.png"), QStringLiteral("hoverGame.png"), [] { return testTrackIcon(TestTrack::Game, true); }},
        {QStringLiteral("images/movie.png"), QStringLiteral("movie.png"), [] { return testTrackIcon(TestTrack::Movie, false); }},
        {QStringLiteral("images/hoverMovie.png"), QStringLiteral("hoverMovie.png"), [] { return testTrackIcon(TestTrack::Movie, true); }},
        {QStringLiteral("images/testplay.png"), QStringLiteral("testplay.png"), testTrackPlayingIcon},
        {QStringLiteral("images/cancel.png"), QStringLiteral("cancel.png"), shareDialogCloseCross},
        {QStringLiteral("images/Vector 30.png"), QStringLiteral("vector_30.png"), modeCheckMark},
    };
    return list;
}

// The result is a 22-byte head followed by the PNG bytes unchanged; the input is not checked and
// has to be a 256 x 256 PNG for the head to be true.
QByteArray iconFileFromPng(const QByteArray &png)
{
    // Zero filling also sets the fields not written below: the reserved ones, the palette size,
    // and width and height.
    QByteArray ico(6 + 16, '\0');
    // at is a byte offset in the file; the helpers write the low byte first on any host, as the
    // format demands.
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, ico.data() + at); };
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, ico.data() + at); };
    put16(2, 1); // type: icon
    put16(4, 1); // one image
    // Width and height 0 mean 256.
    put16(6 + 4, 1);  // colour planes
    put16(6 + 6, 32); // bits per pixel
    put32(6 + 8, quint32(png.size()));
    // The image data begin right after the 6-byte header and one 16-byte entry, at offset 22.
    put32(6 + 12, 6 + 16);
    return ico + png;
}
