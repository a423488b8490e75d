/*
 * Keeps a percentage and paints it as a clipped part of one full-width gradient pill, so a colour
 * stays at its place while the bar fills.
 */
#include "ui/updates/UpdateDownloadGradientBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

UpdateDownloadGradientBar::UpdateDownloadGradientBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(332, 12);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void UpdateDownloadGradientBar::setValue(int value)
{
    // Out-of-range values are clamped: -5 becomes 0 and 140 becomes 100.
    const int v = qBound(0, value, 100);
    if (v == m_value)
        return;
    m_value = v;
    update();
}

void UpdateDownloadGradientBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel on each side keeps the 1-pixel outline inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    pill.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(pill, QColor(255, 255, 255, 20));
    p.setPen(QPen(QColor(255, 255, 255, 70), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawPath(pill);
    // The 332-pixel track is 331 wide after the inset, so 50 uncovers 165.5 pixels; at 0 only the
    // empty track is drawn.
    const qreal filled = r.width() * m_value / 100.0;
    if (filled <= 0.5)
        return;
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor(0x1F, 0xA2, 0xFF));
    g.setColorAt(0.55, QColor(0x7B, 0x61, 0xFF));
    g.setColorAt(1, QColor(0xF5, 0x3F, 0x3F));
    p.setClipRect(QRectF(r.left(), r.top(), filled, r.height()));
    p.setPen(Qt::NoPen);
    p.fillPath(pill, g);
}
