/*
 * Holds hue, saturation and value as separate numbers, paints them as a square with a ring and
 * turns mouse positions into colours. Only the mouse path through pickAt emits colorSelected; the
 * setters just repaint, so an owner can write a colour back without a loop.
 */
#include "pages/lighting/SaturationValuePicker.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

SaturationValuePicker::SaturationValuePicker(QWidget *parent) : QWidget(parent) {}

void SaturationValuePicker::setHue(int hue)
{
    hue = qBound(0, hue, 359);
    if (hue == m_hue)
        return;
    m_hue = hue;
    update();
}

void SaturationValuePicker::setColor(const QColor &color)
{
    int h = 0, s = 0, v = 0;
    color.getHsv(&h, &s, &v);
    // getHsv() reports hue -1 for greys, which fromHsv() could not combine with a saturation.
    m_hue = h < 0 ? 0 : h;
    m_saturation = s / 255.0;
    m_value = v / 255.0;
    update();
}

// The inverse of pickAt: in a square 248 wide, saturation 0.5 gives 247 * 0.5 = 123.5, rounded to
// 124.
QPoint SaturationValuePicker::ringCentre() const
{
    return {int(std::lround((width() - 1) * m_saturation)), int(std::lround((1.0 - m_value) * (height() - 1)))};
}

// Positions outside the square, as in a drag past its edge, are clamped to the border. qMax avoids
// a division by zero in a widget one pixel wide or high.
void SaturationValuePicker::pickAt(const QPointF &point)
{
    m_saturation = qBound(0.0, point.x() / qMax(1, width() - 1), 1.0);
    m_value = qBound(0.0, 1.0 - point.y() / qMax(1, height() - 1), 1.0);
    update();
    emit colorSelected(QColor::fromHsv(m_hue, int(std::lround(m_saturation * 255)),
                                       int(std::lround(m_value * 255)), 255));
}

void SaturationValuePicker::mousePressEvent(QMouseEvent *event)
{
    pickAt(event->position());
    event->accept();
}

void SaturationValuePicker::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    pickAt(event->position());
    event->accept();
}

void SaturationValuePicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(clip);
    QLinearGradient across(0, 0, width(), 0);
    across.setColorAt(0, Qt::white);
    across.setColorAt(1, QColor::fromHsv(m_hue, 255, 255));
    p.fillRect(rect(), across);
    // Black that grows opaque downwards lies over the hue gradient and lowers the value towards 0
    // at the bottom.
    QLinearGradient down(0, 0, 0, height());
    down.setColorAt(0, QColor(0, 0, 0, 0));
    down.setColorAt(1, QColor(0, 0, 0, 255));
    p.fillRect(rect(), down);
    p.setClipping(false);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(ringCentre()), 5, 5);
}
