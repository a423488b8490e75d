#include "eq/ui/curve/EQCurveColumns.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const QColor kBackground(0x1A, 0x1B, 0x2F);

// y(x) sampled about once a pixel, as the editor's curves are.
QPolygonF sampled(double from, double to, const std::function<double(double)> &y, double step = 0.9)
{
    QPolygonF line;
    for (double x = from; x < to; x += step)
        line << QPointF(x, y(x));
    line << QPointF(to, y(to));
    return line;
}

// A few long pieces and a dense bump: what the editor hands over after
// dropping the points a path does not need.
QPolygonF flatWithBump(double y0)
{
    QPolygonF line{{36.0, y0}, {300.4, y0 + 0.3}};
    line += sampled(301.3, 420, [y0](double x) { return y0 + 0.3 - 60 * std::exp(-std::pow((x - 360) / 25, 2)); });
    line << QPointF(955.7, y0 - 0.2);
    return line;
}

QImage canvas()
{
    QImage image(1000, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    return image;
}

QLinearGradient brand()
{
    QLinearGradient g(36, 200, 956, 200);
    g.setColorAt(0, QColor(0x16, 0x5D, 0xFF));
    g.setColorAt(0.5, QColor(0x7B, 0x61, 0xFF));
    g.setColorAt(1, QColor(0xF5, 0x3F, 0x3F));
    return g;
}

struct Difference
{
    int pixels = 0;
    int largest = 0;
};

Difference compare(const QImage &a, const QImage &b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (p == q)
                continue;
            ++d.pixels;
            d.largest = std::max({d.largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return d;
}

int inkedPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) != kBackground.rgb();
    return n;
}

} // namespace

class TestEQCurveColumns : public QObject
{
    Q_OBJECT
private slots:
    void strokeLooksLikeOnePath_data();
    void strokeLooksLikeOnePath();
    void fillLooksLikeOneShape_data();
    void fillLooksLikeOneShape();
};

void TestEQCurveColumns::strokeLooksLikeOnePath_data()
{
    QTest::addColumn<QList<QPolygonF>>("lines");
    QTest::addColumn<QPen>("pen");
    QTest::addColumn<QPointF>("offset");
    // A piece's ends are capped where the whole line runs on, so the
    // rasteriser steps along slightly different edges, and the gradient's
    // per-span stepping starts at the column edges: a few levels on edge
    // pixels. A seam or a doubly blended edge shows tens of levels.
    QTest::addColumn<int>("tolerance");

    QPen curve(QBrush(brand()), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    curve.setCosmetic(true);
    QPen band(QColor(0x0E, 0xEC, 0xF8), 1.15);
    band.setCosmetic(true);
    const auto steep = sampled(36, 956, [](double x) { return 200 + 150 * std::sin(x / 23.0); });
    QTest::newRow("flat with a bump, gradient") << QList<QPolygonF>{flatWithBump(172.37)} << curve << QPointF() << 6;
    QTest::newRow("flat with a bump, thin") << QList<QPolygonF>{flatWithBump(172.37)} << band << QPointF() << 6;
    QTest::newRow("steep waves") << QList<QPolygonF>{steep} << curve << QPointF() << 6;
    QTest::newRow("moved by whole pixels") << QList<QPolygonF>{steep} << band << QPointF(3, -7) << 6;
    // Two pieces that meet where the curve leaves the plot and comes back:
    // their overlap is blended once, as in one path.
    QTest::newRow("touching pieces")
        << QList<QPolygonF>{sampled(36, 400.2, [](double x) { return 40 + x / 10; }),
                            sampled(400.6, 956, [](double x) { return 80 - (x - 400) / 20; })}
        << curve << QPointF() << 6;
    // Mitred corners reach farther from the line than the pen's half width.
    QPen mitre(QColor(0xF0, 0x11, 0x11), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    mitre.setCosmetic(true);
    QPolygonF zigzag;
    for (int i = 0; i <= 46; ++i)
        zigzag << QPointF(36.3 + 20 * i, i % 2 ? 60.6 : 260.2);
    QTest::newRow("mitred zigzag") << QList<QPolygonF>{zigzag} << mitre << QPointF() << 6;
    // Not on whole pixels: drawn as one path, exactly.
    QTest::newRow("moved by half a pixel") << QList<QPolygonF>{steep} << curve << QPointF(0.5, 0.25) << 0;
}

void TestEQCurveColumns::strokeLooksLikeOnePath()
{
    QFETCH(QList<QPolygonF>, lines);
    QFETCH(QPen, pen);
    QFETCH(QPointF, offset);
    QFETCH(int, tolerance);

    QImage whole = canvas();
    {
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(offset);
        p.setPen(pen);
        QPainterPath path;
        for (const QPolygonF &line : std::as_const(lines))
            path.addPolygon(line);
        p.drawPath(path);
    }
    QImage columns = canvas();
    {
        QPainter p(&columns);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(offset);
        p.setPen(pen);
        EQCurveColumns::strokeLines(&p, lines);
        QVERIFY(!p.hasClipping());
    }
    QVERIFY(inkedPixels(whole) > 1500);
    const Difference d = compare(whole, columns);
    QVERIFY2(d.largest <= tolerance, qPrintable(QStringLiteral("largest difference %1 on %2 pixels")
                                                    .arg(d.largest)
                                                    .arg(d.pixels)));
}

void TestEQCurveColumns::fillLooksLikeOneShape_data()
{
    QTest::addColumn<QPolygonF>("line");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<int>("tolerance");

    const auto bump = sampled(36, 956, [](double x) { return 300 - 200 * std::exp(-std::pow((x - 500) / 80, 2)); });
    QTest::newRow("flat with a bump") << flatWithBump(172.37) << 340.0 << QPointF() << 2;
    QTest::newRow("broad bump") << bump << 340.0 << QPointF() << 2;
    // A piece that ends inside the plot, on fractions of a pixel, and one
    // that reaches the bottom.
    QTest::newRow("ends between pixels")
        << sampled(120.3, 700.6, [](double x) { return 340 - 150 * std::sin((x - 120.3) / 580.3 * M_PI); }) << 340.0
        << QPointF() << 2;
    QTest::newRow("moved by whole pixels") << bump << 340.0 << QPointF(-4, 9) << 2;
    // Off the pixel grid: one shape, exactly.
    QTest::newRow("bottom between rows") << bump << 340.5 << QPointF() << 0;
}

void TestEQCurveColumns::fillLooksLikeOneShape()
{
    QFETCH(QPolygonF, line);
    QFETCH(double, bottom);
    QFETCH(QPointF, offset);
    QFETCH(int, tolerance);

    QPolygonF shape = line;
    shape << QPointF(line.last().x(), bottom) << QPointF(line.first().x(), bottom);
    const QRectF bounds = shape.boundingRect();
    QLinearGradient gradient(0, 1, 0, 0);
    gradient.setColorAt(0, QColor(60, 200, 120, 48));
    gradient.setColorAt(1, kBackground);
    QBrush brush(gradient);
    brush.setTransform(QTransform::fromTranslate(bounds.x(), bounds.y()).scale(bounds.width(), bounds.height()));

    QImage whole = canvas();
    {
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(offset);
        QPainterPath path;
        path.addPolygon(shape);
        path.closeSubpath();
        p.fillPath(path, brush);
    }
    QImage columns = canvas();
    {
        QPainter p(&columns);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(offset);
        EQCurveColumns::fillUnder(&p, line, bottom, brush);
        QVERIFY(!p.hasClipping());
        QVERIFY(p.testRenderHint(QPainter::Antialiasing));
    }
    QVERIFY(inkedPixels(whole) > 20000);
    const Difference d = compare(whole, columns);
    QVERIFY2(d.largest <= tolerance, qPrintable(QStringLiteral("largest difference %1 on %2 pixels")
                                                    .arg(d.largest)
                                                    .arg(d.pixels)));
}

QTEST_MAIN(TestEQCurveColumns)
#include "tst_EQCurveColumns.moc"
