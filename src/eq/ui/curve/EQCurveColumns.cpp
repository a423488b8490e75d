#include "eq/ui/curve/EQCurveColumns.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Length of line (|dx| + |dy|, pixels) per column: its cells stay within
// the rasteriser's first pool.
constexpr double kColumnInk = 96.0;
// Spans of any brush but one colour are blended on the GUI thread pool once
// a batch holds about a hundred of them, and handing them over costs far
// more than blending them. A batch is every span of a piece within the
// clip's rows, the clipped ones included, so pieces in such a brush are
// kept shorter and drawn in bands of rows.
constexpr double kBlendedColumnInk = 24.0;
constexpr int kBlendedBandRows = 16;
// Wider than any screen: anything beyond is drawn in one piece.
constexpr double kMaxExtent = 1 << 15;

bool columnsApply(const QPainter *painter, const QList<QPolygonF> &lines)
{
    const QTransform t = painter->deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return false;
    for (const QPolygonF &line : lines) {
        for (qsizetype i = 1; i < line.size(); ++i) {
            if (!(line.at(i).x() >= line.at(i - 1).x()))
                return false;
        }
        for (const QPointF &p : line) {
            if (!(std::abs(p.x()) < kMaxExtent && std::abs(p.y()) < kMaxExtent))
                return false;
        }
    }
    return true;
}

// Whole-pixel column edges from left of the first line's start to right of
// the last one's end, `reach` beyond them.
QList<int> columnEdges(const QList<QPolygonF> &lines, double reach, double inkPerColumn)
{
    double from = std::numeric_limits<double>::max();
    double to = std::numeric_limits<double>::lowest();
    for (const QPolygonF &line : lines) {
        if (line.size() < 2)
            continue;
        from = std::min(from, line.first().x());
        to = std::max(to, line.last().x());
    }
    if (from > to)
        return {};
    const int first = int(std::floor(from - reach));
    const int last = int(std::ceil(to + reach));
    QList<double> ink(last - first + 1, 0.0);
    auto column = [&](double x) { return std::clamp(int(x), 0, int(ink.size()) - 1); };
    for (const QPolygonF &line : lines) {
        for (qsizetype i = 1; i < line.size(); ++i) {
            const QPointF a = line.at(i - 1);
            const QPointF b = line.at(i);
            const double cost = std::abs(b.x() - a.x()) + std::abs(b.y() - a.y());
            const double x0 = a.x() - first;
            const double x1 = b.x() - first;
            if (x1 - x0 < 1.0) {
                ink[column(x0)] += cost;
                continue;
            }
            for (int k = column(x0); k < x1 && k < ink.size(); ++k)
                ink[k] += cost * (std::min(k + 1.0, x1) - std::max(double(k), x0)) / (x1 - x0);
        }
    }
    QList<int> edges{first};
    double sum = 0;
    for (qsizetype k = 0; k < ink.size(); ++k) {
        sum += ink.at(k);
        if (sum >= inkPerColumn) {
            edges.append(first + int(k) + 1);
            sum = 0;
        }
    }
    if (edges.last() < last)
        edges.append(last);
    return edges;
}

// The part of `line` over [from, to]: its points there, and where a piece
// of it crosses `from` or `to`, the point of that piece at the crossing.
// Long pieces are cut rather than rasterised again for every column.
QPolygonF reachingPart(const QPolygonF &line, double from, double to)
{
    const auto byX = [](const QPointF &p, double x) { return p.x() < x; };
    const auto xBy = [](double x, const QPointF &p) { return x < p.x(); };
    const qsizetype lo = std::max<qsizetype>(0, std::upper_bound(line.begin(), line.end(), from, xBy) - line.begin() - 1);
    const qsizetype hi =
        std::min<qsizetype>(line.size() - 1, std::lower_bound(line.begin(), line.end(), to, byX) - line.begin());
    if (hi <= lo || line.at(hi).x() < from || line.at(lo).x() > to)
        return {};
    const auto at = [](QPointF a, QPointF b, double x) {
        return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()));
    };
    QPolygonF part = line.mid(lo, hi - lo + 1);
    if (line.at(lo).x() < from)
        part.first() = at(line.at(lo), line.at(lo + 1), from);
    if (line.at(hi).x() > to)
        part.last() = at(line.at(hi - 1), line.at(hi), to);
    return part;
}

// How far from the line the pen's ink reaches, in device pixels: caps and
// joins included (a mitre reaches its limit times the pen's width), and a
// pixel more, so that a cap at a piece's cut end stays clear of the
// piece's column (closer, the rasteriser's rounding shows on a few pixels).
double penReach(const QPen &pen)
{
    const double width = std::max(pen.widthF(), 1.0);
    double reach = pen.capStyle() == Qt::SquareCap ? width / 2 * M_SQRT2 : width / 2;
    if (pen.joinStyle() == Qt::MiterJoin || pen.joinStyle() == Qt::SvgMiterJoin)
        reach = std::max(reach, width * std::max(pen.miterLimit(), 0.5));
    return reach + 1;
}

// Clips the painter to one column after another and leaves its clip as it
// found it.
class ColumnClip
{
public:
    explicit ColumnClip(QPainter *painter)
        : m_painter(painter)
        , m_hadClip(painter->hasClipping())
    {
    }
    ~ColumnClip()
    {
        if (m_open)
            m_painter->restore();
        else if (!m_hadClip && m_set)
            m_painter->setClipping(false);
    }
    ColumnClip(const ColumnClip &) = delete;
    ColumnClip &operator=(const ColumnClip &) = delete;

    void set(const QRect &column)
    {
        m_set = true;
        if (!m_hadClip) {
            m_painter->setClipRect(column, Qt::ReplaceClip);
            return;
        }
        if (m_open)
            m_painter->restore();
        m_painter->save();
        m_open = true;
        m_painter->setClipRect(column, Qt::IntersectClip);
    }

private:
    QPainter *m_painter;
    bool m_hadClip;
    bool m_set = false;
    bool m_open = false;
};

} // namespace

namespace EQCurveColumns {

void strokeLines(QPainter *painter, const QList<QPolygonF> &lines)
{
    // A dash pattern would start again in every piece.
    if (painter->pen().style() != Qt::SolidLine || !columnsApply(painter, lines)) {
        QPainterPath whole;
        for (const QPolygonF &line : lines) {
            if (line.size() >= 2)
                whole.addPolygon(line);
        }
        painter->drawPath(whole);
        return;
    }
    const QPen pen = painter->pen();
    const double reach = penReach(pen);
    const bool oneColour = pen.brush().style() == Qt::SolidPattern;
    const QList<int> edges = columnEdges(lines, reach, oneColour ? kColumnInk : kBlendedColumnInk);
    ColumnClip clip(painter);
    for (qsizetype c = 0; c + 1 < edges.size(); ++c) {
        const int c0 = edges.at(c);
        const int c1 = edges.at(c + 1);
        QPainterPath piece;
        for (const QPolygonF &line : lines) {
            if (line.size() >= 2)
                piece.addPolygon(reachingPart(line, c0 - reach, c1 + reach));
        }
        if (piece.isEmpty())
            continue;
        const QRectF bounds = piece.boundingRect();
        const int from = int(std::floor(bounds.top() - reach)) - 1;
        const int to = int(std::ceil(bounds.bottom() + reach)) + 1;
        const int band = oneColour ? to - from : kBlendedBandRows;
        for (int row = from; row < to; row += band) {
            clip.set(QRect(c0, row, c1 - c0, std::min(band, to - row)));
            painter->drawPath(piece);
        }
    }
}

void fillUnder(QPainter *painter, const QPolygonF &line, double bottom, const QBrush &brush)
{
    if (line.size() < 2)
        return;
    double top = std::numeric_limits<double>::max();
    double lowest = std::numeric_limits<double>::lowest();
    for (const QPointF &p : line) {
        top = std::min(top, p.y());
        lowest = std::max(lowest, p.y());
    }
    // The rows under the line are filled as whole-pixel rectangles, which
    // needs the bottom on a pixel edge.
    if (!columnsApply(painter, {line}) || bottom != std::floor(bottom) || lowest > bottom) {
        QPolygonF whole = line;
        whole << QPointF(line.last().x(), bottom) << QPointF(line.first().x(), bottom);
        QPainterPath area;
        area.addPolygon(whole);
        area.closeSubpath();
        painter->fillPath(area, brush);
        return;
    }
    const double left = line.first().x();
    const double right = line.last().x();
    const QList<int> edges = columnEdges({line}, 0.0, kColumnInk);
    struct Column
    {
        int c0, c1;
        QPolygonF part;
        int split; // first row below the line in this column
        bool inside;
    };
    QList<Column> columns;
    int commonSplit = 0;
    for (qsizetype c = 0; c + 1 < edges.size(); ++c) {
        Column column{edges.at(c), edges.at(c + 1), {}, int(bottom), false};
        // One pixel beyond the column on either side: the cut ends stay
        // outside it.
        column.part = reachingPart(line, column.c0 - 1, column.c1 + 1);
        if (column.part.isEmpty())
            continue;
        column.inside = column.c0 >= left && column.c1 <= right;
        if (column.inside) {
            double y = top;
            for (const QPointF &p : std::as_const(column.part))
                y = std::max(y, p.y());
            column.split = std::min(int(std::ceil(y)), int(bottom));
            commonSplit = std::max(commonSplit, column.split);
        }
        columns.append(column);
    }

    const int clipTop = int(std::floor(top)) - 1;
    {
        ColumnClip clip(painter);
        for (const Column &column : std::as_const(columns)) {
            QPolygonF piece = column.part;
            piece << QPointF(piece.last().x(), column.split) << QPointF(piece.first().x(), column.split);
            clip.set(QRect(column.c0, clipTop, column.c1 - column.c0, int(bottom) - clipTop));
            QPainterPath path;
            path.addPolygon(piece);
            path.closeSubpath();
            painter->fillPath(path, brush);
        }
    }

    // Whole pixels: the same pixels with or without antialiasing.
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, false);
    int insideFrom = 0;
    int insideTo = 0;
    for (const Column &column : std::as_const(columns)) {
        if (!column.inside)
            continue;
        if (insideFrom == insideTo)
            insideFrom = column.c0;
        insideTo = column.c1;
        if (column.split < commonSplit)
            painter->fillRect(QRect(column.c0, column.split, column.c1 - column.c0, commonSplit - column.split), brush);
    }
    if (insideTo > insideFrom && commonSplit < bottom)
        painter->fillRect(QRect(insideFrom, commonSplit, insideTo - insideFrom, int(bottom) - commonSplit), brush);
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
}

} // namespace EQCurveColumns
