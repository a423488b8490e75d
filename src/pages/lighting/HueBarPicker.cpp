/*
 * Maps a vertical position to a hue from 0 to 359 and back. Mouse input goes through pickAt(),
 * which emits hueSelected, while setHue() stays silent, so a listener can write a hue back without
 * a loop.
 */
#include "pages/lighting/HueBarPicker.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

HueBarPicker::HueBarPicker(QWidget *parent) : QWidget(parent) {}

void HueBarPicker::setHue(int hue)
{
    if (hue == m_hue)
        return;
    m_hue = hue;
    update();
}

int HueBarPicker::markerY() const
{
    // With a height of 201, hue 180 gives 180 / 359 * 200, about 100.3, so row 100.
    return int(std::lround(m_hue / 359.0 * (height() - 1)));
}

void HueBarPicker::pickAt(double y)
{
    // The bound holds drags that leave the bar at its ends, and qMax avoids dividing by zero at a
    // height of 1.
    m_hue = qBound(0, int(std::lround(y / qMax(1, height() - 1) * 359)), 359);
    update();
    emit hueSelected(m_hue);
}

void HueBarPicker::mousePressEvent(QMouseEvent *event)
{
    pickAt(event->position().y());
    event->accept();
}

void HueBarPicker::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    pickAt(event->position().y());
    event->accept();
}

void HueBarPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(255, 0, 0));
    g.setColorAt(0.17, QColor(255, 255, 0));
    g.setColorAt(0.33, QColor(0, 255, 0));
    g.setColorAt(0.5, QColor(0, 255, 255));
    g.setColorAt(0.67, QColor(0, 0, 255));
    g.setColorAt(0.83, QColor(255, 0, 255));
    g.setColorAt(1, QColor(255, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(0, markerY()), QPointF(width(), markerY()));
}
