/*
 * Draws a small battery with a level-dependent fill and the percentage beside it. The size given
 * at construction fixes the widget's dimensions, and the painting derives its measures from that
 * same size. setState stores a level and a low flag and asks for a repaint; fillColor turns the
 * two into the colour used.
 */
#include "ui/widgets/BatteryIndicator.h"

#include <QLinearGradient>
#include <QPainter>

BatteryIndicator::BatteryIndicator(QWidget *parent, int size)
    : QWidget(parent)
    , m_size(size)
{
    // Text room, battery body and 20 of spare width, each of the first two with a minimum. Size 8
    // gives 40 + 20 + 20 = 80 wide and 20 high. The body term matches bodyW in paintEvent, so
    // change them together.
    const int width = qMax(qRound(size * 2.75), 40) + qMax(qRound(size * 1.35), 20) + 20;
    setFixedSize(width, qMax(size + 4, 20));
}

void BatteryIndicator::setState(int level, bool low)
{
    if (level == m_level && low == m_low)
        return;
    m_level = level;
    m_low = low;
    update();
}

QColor BatteryIndicator::fillColor() const
{
    // The low flag wins over the level. Otherwise 81 and above is green, and 80 is still amber.
    if (m_low)
        return QColor(218, 37, 40);
    return m_level > 80 ? QColor(0, 214, 139) : QColor(255, 184, 0);
}

void BatteryIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal S = m_size;
    const qreal W = width();
    const qreal H = height();
    const QColor colour = fillColor();
    const qreal bodyW = qMax(S * 1.35, 20.0);
    const qreal bodyH = qMax(S * 0.62, 10.0);
    const qreal top = (H - bodyH) * 0.5;
    const qreal nubH = qMax(bodyH * 0.4, 4.0);
    const qreal textX = bodyW + 5;

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 30));
    p.drawRoundedRect(QRectF(1, top + 0.5, bodyW, bodyH), 1.5, 1.5);

    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    p.setBrush(QColor(0, 0, 0, 80));
    p.drawRoundedRect(QRectF(0.5, top, bodyW, bodyH), 1.5, 1.5);

    // The width inside the border is shared out by level: with a body of 20, level 50 fills 9 and
    // level 100 fills 18. Negative levels end at 0, but nothing here caps a level above 100.
    const qreal fillW = qMax((bodyW - 2) * m_level / 100.0, 0.0);
    if (fillW > 0) {
        QLinearGradient g(QPointF(0.5, 0), QPointF(fillW + 0.5, 0));
        g.setColorAt(0, colour);
        g.setColorAt(1, colour.lighter(120));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(1.5, top + 1, fillW, bodyH - 2), 1.2, 1.2);
    }

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawRect(QRectF(bodyW + 0.5, top + (bodyH - nubH) * 0.5, qMax(S * 0.1, 1.5), nubH));

    QFont f(QStringLiteral("PingFang SC Medium"));
    f.setPointSize(qMax(1, m_size));
    f.setWeight(QFont::Normal);
    f.setStyle(QFont::StyleNormal);
    p.setFont(f);
    // arg() replaces only %1 and leaves the last percent sign, so level 50 reads "50%".
    const QString text = QStringLiteral("%1%").arg(m_level);
    // The dark copy, one pixel right and down, has to come first to lie as a shadow under the
    // white text.
    p.setPen(QColor(0, 0, 0, 150));
    p.drawText(QRectF(textX + 1, 1, W - textX - 1, H), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.setPen(Qt::white);
    p.drawText(QRectF(textX, 0, W - textX, H), Qt::AlignLeft | Qt::AlignVCenter, text);
}
