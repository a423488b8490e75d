/*
 * Paints a push button by hand as a dark pill inside a one-pixel gradient ring, with centered
 * white text on top.
 */
#include "pages/more/FactoryConfirmOutlineButton.h"

#include "ui/widgets/PaintHelpers.h"
#include "pages/more/MoreSettingsFlatButton.h"

#include <QPainter>
#include <QPainterPath>

FactoryConfirmOutlineButton::FactoryConfirmOutlineButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setUpMoreSettingsFlatButton(this, 116, 44);
}

void FactoryConfirmOutlineButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QRectF inner = outer.adjusted(1, 1, -1, -1);
    const double radius = outer.height() / 2;
    QPainterPath outerPath;
    outerPath.addRoundedRect(outer, radius, radius);
    QPainterPath innerPath;
    innerPath.addRoundedRect(inner, radius - 1, radius - 1);
    p.setBrush(brandGradient(outer));
    // Subtracting the inner path leaves just the ring for the gradient. At a height of 44 the
    // outer radius is 21.5 and the inner one 20.5, so the ring stays one pixel wide around the
    // ends.
    p.drawPath(outerPath.subtracted(innerPath));
    p.setBrush(QColor(0x14, 0x15, 0x23));
    p.drawPath(innerPath);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(outer, Qt::AlignCenter, text());
}
