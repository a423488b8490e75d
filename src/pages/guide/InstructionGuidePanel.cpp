/*
 * Paints the panel as two nested rounded rectangles, with lengths scaled but kept at one pixel or
 * more.
 */
#include "pages/guide/InstructionGuidePanel.h"

#include "ui/scaling/UiScale.h"
#include "ui/widgets/PaintHelpers.h"

#include <QPainter>
#include <QPainterPath>

InstructionGuidePanel::InstructionGuidePanel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void InstructionGuidePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double i1 = qMax(1.0, scaledLength(2));
    const double r1 = qMax(1.0, scaledLength(16) - i1);
    const QRectF outer = QRectF(rect()).adjusted(i1, i1, -i1, -i1);
    const double i2 = qMax(1.0, scaledLength(1));
    const QRectF inner = outer.adjusted(i2, i2, -i2, -i2);
    // Taking the ring's width off the radius keeps both curves concentric: scaled lengths of 2, 16
    // and 1 give r1 = 14 and r2 = 13. It stops at 0 for small scales.
    const double r2 = qMax(0.0, r1 - i2);
    QPainterPath outerPath;
    outerPath.addRoundedRect(outer, r1, r1);
    QPainterPath innerPath;
    innerPath.addRoundedRect(inner, r2, r2);
    p.setBrush(brandGradient(outer));
    // Subtracting the inner path leaves just the ring for the gradient.
    p.drawPath(outerPath.subtracted(innerPath));
    p.setBrush(QColor(0x14, 0x15, 0x23));
    p.drawPath(innerPath);
}
