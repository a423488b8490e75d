/*
 * Paints a push button as a pill filled with a blue to red gradient and its text centred in white.
 * QPushButton's own painting is not called, so the style contributes nothing and only the button's
 * text, font and pressed or hover state shape the picture.
 */
#include "ui/updates/UpdateFillGradientButton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

void UpdateFillGradientButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    // Pressed is tested first because the pointer is normally over a pressed button too; the other
    // order would hide the darker colours.
    if (isDown()) {
        g.setColorAt(0, QColor(0x12, 0x4B, 0xD0));
        g.setColorAt(0.55, QColor(0x65, 0x4F, 0xD0));
        g.setColorAt(1, QColor(0xD9, 0x35, 0x45));
    } else if (underMouse()) {
        g.setColorAt(0, QColor(0x2D, 0x70, 0xFF));
        g.setColorAt(0.55, QColor(0x8A, 0x70, 0xFF));
        g.setColorAt(1, QColor(0xFF, 0x52, 0x64));
    } else {
        g.setColorAt(0, QColor(0x16, 0x5D, 0xFF));
        g.setColorAt(0.55, QColor(0x7B, 0x61, 0xFF));
        g.setColorAt(1, QColor(0xF5, 0x3F, 0x3F));
    }
    QPainterPath pill;
    // Half the height as radius makes the ends full half circles: a button 37 high gives r a
    // height of 36 and a radius of 18.
    pill.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(pill, g);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
}
