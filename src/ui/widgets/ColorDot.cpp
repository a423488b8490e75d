/*
 * Paints a round swatch centred in its widget and emits clicked() on a left press anywhere in the
 * widget's rectangle, not just on the disc. Selection is only a stored flag that changes size and
 * ring; the dot never selects itself, that is left to whoever listens.
 */
#include "ui/widgets/ColorDot.h"

#include "ui/widgets/ColorSelector.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

ColorDot::ColorDot(const QColor &primary, const QColor &secondary, QWidget *parent)
    : QWidget(parent)
    , m_primary(primary)
    , m_secondary(secondary)
{
}

void ColorDot::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ColorDot::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QWidget::mousePressEvent(event);
}

void ColorDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal diameter = m_selected ? 24 : 16;
    const qreal penWidth = m_selected ? 1.5 : 0.3;
    QRectF circle(0, 0, diameter, diameter);
    circle.moveCenter(QRectF(rect()).center());
    // The pen straddles the path, so the circle shrinks by half the pen on each side. Selected, 24
    // becomes 22.5 and the ring's outer edge is back at 24, which a widget of 24 by 24 just holds.
    circle.adjust(penWidth / 2, penWidth / 2, -penWidth / 2, -penWidth / 2);
    if (m_secondary.isValid()) {
        // A primary colour from the theme table runs its gradient from top to bottom, others from
        // left to right. Without a valid secondary colour the disc is plain.
        const bool known = !themeImageForColor(m_primary).isEmpty();
        QLinearGradient g = known ? QLinearGradient(circle.topLeft(), circle.bottomLeft())
                                  : QLinearGradient(circle.topLeft(), circle.topRight());
        g.setColorAt(0, m_primary);
        g.setColorAt(1, m_secondary);
        p.setBrush(g);
    } else {
        p.setBrush(m_primary);
    }
    p.setPen(QPen(Qt::white, penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawEllipse(circle);
}
