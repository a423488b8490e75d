/*
 * Draws a fixed-size colour swatch and reports left presses; a press does not select it, so the
 * receiver has to call setSelected().
 */
#include "pages/lighting/ColorSwatchButton.h"

#include <QMouseEvent>
#include <QPainter>

ColorSwatchButton::ColorSwatchButton(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
}

void ColorSwatchButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ColorSwatchButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit swatchClicked(m_color);
    // The base handler ignores the press, so it also travels on to the parent widget.
    QWidget::mousePressEvent(event);
}

void ColorSwatchButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF inset1 = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawRoundedRect(inset1, 7, 7);
    if (!m_selected)
        return;
    p.setBrush(Qt::NoBrush);
    // The 2-pixel pen is centred on the edge one pixel in, so the ring just fits the widget.
    p.setPen(QPen(Qt::white, 2));
    p.drawRoundedRect(inset1, 7, 7);
    p.setPen(QPen(QColor(22, 93, 255), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 5, 5);
}
