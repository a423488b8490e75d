#pragma once

#include <QList>
#include <QPolygonF>

class QBrush;
class QPainter;

// Antialiased drawing of the editor's curves in narrow columns. Qt's
// antialiasing rasteriser works a long outline in bands with a small cell
// pool: a line across the whole plot overflows it, so the outline is walked
// again for every smaller band and then once more with a larger pool, and
// its span batches go to the GUI thread pool. Pieces a few dozen pixels
// wide fit the pool at the first go. Columns start on whole device pixels
// and each piece is clipped to its column and given all of the line that
// reaches into it, so every pixel gets the coverage the whole outline gives
// it and no pixel is blended twice.
//
// Lines are in the painter's coordinates, x rising along each. Anything
// else than a whole-pixel translation to the device falls back to one call
// with the whole outline.
namespace EQCurveColumns {

// Strokes all lines with the painter's pen, as one path of one subpath per
// line would be.
void strokeLines(QPainter *painter, const QList<QPolygonF> &lines);

// Fills the area between `line` and the horizontal line y = bottom (with
// the vertical sides at the line's ends) with `brush`, which must not
// depend on the filled shape's bounds.
void fillUnder(QPainter *painter, const QPolygonF &line, double bottom, const QBrush &brush);

} // namespace EQCurveColumns
