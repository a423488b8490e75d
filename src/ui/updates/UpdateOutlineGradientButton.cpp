/*
 * Paints a push button as a pill with a gradient outline, a faint tint while hovered or pressed,
 * and white centred text. QPushButton's own painting is skipped, and when idle the inside stays
 * unpainted, so what lies behind the button shows through.
 */
#include "ui/updates/UpdateOutlineGradientButton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

void UpdateOutlineGradientButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is 1 wide and reaches 0.5 beyond the path, so an inset of 0.75 keeps it whole
    // with 0.25 to spare.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath pill;
    pill.addRoundedRect(r, r.height() / 2, r.height() / 2);
    // The tints have alpha 26 of 255, about a tenth. They are filled before the outline is drawn,
    // so the line keeps its full colour.
    if (isDown())
        p.fillPath(pill, QColor(0xF5, 0x3F, 0x3F, 26));
    else if (underMouse())
        p.fillPath(pill, QColor(0x2F, 0x6D, 0xFF, 26));
    QLinearGradient g(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    g.setColorAt(0, QColor(0x16, 0x5D, 0xFF));
    g.setColorAt(0.55, QColor(0x7B, 0x61, 0xFF));
    g.setColorAt(1, QColor(0xF5, 0x3F, 0x3F));
    p.setPen(QPen(QBrush(g), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pill);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
}
