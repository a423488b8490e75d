/*
 * Paints one of four window-button glyphs by hand and keeps the hover and press flags that pick
 * its colour. The mouse, enter and leave handlers change a flag, request a repaint and pass the
 * event on to QPushButton, whose click handling still runs. paintEvent() reads the flags through
 * glyphColor() and does not call the base painter, so no ordinary button face shows behind the
 * glyph. The setters return early when the value is unchanged, which saves repaints.
 */
#include "ui/widgets/CustomizeWindowIconButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

CustomizeWindowIconButton::CustomizeWindowIconButton(ButtonType type, QWidget *parent, bool badge)
    : QPushButton(parent)
    , m_type(type)
    , m_badge(badge)
{
    // Most glyph coordinates in paintEvent() are absolute positions in a 24x24 box, so another
    // size would leave them off centre instead of scaling them.
    setFixedSize(24, 24);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setCursor(Qt::PointingHandCursor);
}

void CustomizeWindowIconButton::setMaximizedState(bool maximized)
{
    if (maximized == m_maximized)
        return;
    m_maximized = maximized;
    update();
}

void CustomizeWindowIconButton::setBadge(bool badge)
{
    if (badge == m_badge)
        return;
    m_badge = badge;
    update();
}

// Shares m_hovered with the enter and leave events, so a highlight set from code lasts only until
// the pointer next leaves the button.
void CustomizeWindowIconButton::setHighlighted(bool on)
{
    if (on == m_hovered)
        return;
    m_hovered = on;
    update();
}

QColor CustomizeWindowIconButton::glyphColor() const
{
    const bool active = m_hovered || m_pressed;
    if (m_type == Close)
        return active ? QColor(232, 80, 80) : QColor(Qt::white);
    return active ? QColor(255, 255, 255, 179) : QColor(Qt::white);
}

void CustomizeWindowIconButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !m_pressed) {
        m_pressed = true;
        update();
    }
    QPushButton::mousePressEvent(event);
}

void CustomizeWindowIconButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        update();
    }
    QPushButton::mouseReleaseEvent(event);
}

void CustomizeWindowIconButton::enterEvent(QEnterEvent *event)
{
    setHighlighted(true);
    QPushButton::enterEvent(event);
}

void CustomizeWindowIconButton::leaveEvent(QEvent *event)
{
    // Both flags drop with a single repaint. A release arriving later finds m_pressed false and
    // skips its own.
    if (m_hovered || m_pressed) {
        m_hovered = false;
        m_pressed = false;
        update();
    }
    QPushButton::leaveEvent(event);
}

void CustomizeWindowIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setBrush(Qt::NoBrush);
    QPen pen(glyphColor(), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);

    switch (m_type) {
    case Minimize:
        pen.setWidthF(1.5);
        p.setPen(pen);
        p.drawLine(QPointF(5.33, 12), QPointF(18.66, 12));
        break;
    case Maximize:
        pen.setWidthF(1.4);
        p.setPen(pen);
        if (!m_maximized) {
            p.drawRoundedRect(QRectF(5, 5, 14, 14), 4, 4);
        } else {
            // The restore glyph is two overlapping outlines. Nothing is filled, so the back one is
            // clipped to the area outside the front one to look covered; restore() then lifts the
            // clip so that the front outline is drawn whole.
            QPainterPath whole;
            whole.addRect(QRectF(rect()));
            QPainterPath front;
            front.addRoundedRect(QRectF(5, 6, 12.67, 12.67), 4, 4);
            p.save();
            p.setClipPath(whole.subtracted(front));
            p.drawRoundedRect(QRectF(8, 3, 12.67, 12.67), 4, 4);
            p.restore();
            p.drawRoundedRect(QRectF(5, 6, 12.67, 12.67), 4, 4);
        }
        break;
    case Close:
        pen.setWidthF(1.6);
        p.setPen(pen);
        p.drawLine(QPointF(5.402695, 5.402695), QPointF(18.597305, 18.597305));
        p.drawLine(QPointF(18.597305, 5.402695), QPointF(5.402695, 18.597305));
        break;
    case Setting: {
        pen.setWidthF(1.33333);
        p.setPen(pen);
        const QPoint centre = rect().center();
        const qreal radius = 8.666666984558105;
        p.save();
        p.translate(centre);
        // With a corner at angle 0 the hexagon is sqrt(3) * radius, about 15.01, high. Scaling y
        // by about 0.977 brings that to 14.67 and leaves the width at 17.33. The scale is undone
        // before the inner circle is drawn, which keeps it round.
        p.scale(1.0, 14.666666984558105 / (qSqrt(3.0) * radius));
        QPolygonF hexagon;
        for (int k = 0; k < 6; ++k) {
            const qreal a = qDegreesToRadians(60.0 * k);
            hexagon << QPointF(radius * qCos(a), radius * qSin(a));
        }
        p.drawPolygon(hexagon);
        p.restore();
        p.drawEllipse(QPointF(centre), 2.1666667461395264, 2.1666667461395264);
        break;
    }
    }

    if (m_badge) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 31, 31));
        p.drawEllipse(QRectF(width() - 3, 0, 4, 4));
    }
}
