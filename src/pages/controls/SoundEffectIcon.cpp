/*
 * Paints a half-transparent disc with a smaller opaque one on top, in a colour chosen once by the
 * constructor.
 */
#include "pages/controls/SoundEffectIcon.h"

#include <QPainter>

SoundEffectIcon::SoundEffectIcon(QWidget *parent, bool active) : QWidget(parent), m_active(active)
{
    setFixedSize(m_iconSize);
}

void SoundEffectIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // For a side of 14 the outer disc is 10 wide and the inner one 6, inset by 2 and 4, so both
    // share a centre.
    const int d = int(qMin(width(), height()) * 0.75);
    const int i = int(d * 0.667);
    QColor c = m_active ? QColor(100, 49, 202) : QColor(153, 153, 153);
    c.setAlpha(128);
    p.setBrush(c);
    p.drawEllipse(QRect((width() - d) / 2, (height() - d) / 2, d, d));
    c.setAlpha(255);
    p.setBrush(c);
    p.drawEllipse(QRect((width() - i) / 2, (height() - i) / 2, i, i));
}
