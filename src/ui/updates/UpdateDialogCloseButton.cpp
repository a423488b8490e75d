/*
 * Draws a cross on a 20 by 20 grid stretched to the button's size, with the disabled look taking
 * precedence over the hover colour.
 */
#include "ui/updates/UpdateDialogCloseButton.h"

#include <QPainter>

void UpdateDialogCloseButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At 40 by 40 the factor is 2, so the first stroke runs from (8, 8) to (32, 32).
    p.scale(width() / 20.0, height() / 20.0);
    QColor colour = Qt::white;
    if (!isEnabled())
        colour = QColor(255, 255, 255, 75);
    else if (underMouse())
        colour = QColor(232, 80, 80);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    p.drawLine(QPointF(4, 4), QPointF(16, 16));
    p.drawLine(QPointF(16, 4), QPointF(4, 16));
}
