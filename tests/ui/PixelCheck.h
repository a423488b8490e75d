#pragma once

#include <QColor>
#include <QtGlobal>

// Whether two colours agree on each channel within `tolerance`
// (antialiasing and gradients shift sample pixels a little).
inline bool near(QColor a, QColor b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}
