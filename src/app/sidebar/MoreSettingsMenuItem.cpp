/*
 * Paints a plain entry and, when its flag is set, a small dot placed from the measured title.
 */
#include "app/sidebar/MoreSettingsMenuItem.h"

#include <QFontMetricsF>
#include <QPainter>

MoreSettingsMenuItem::MoreSettingsMenuItem(QWidget *parent, bool selected)
    : SidebarMenuItem(parent, selected)
{
    setFixedSize(200, 44);
    setIconPath(QStringLiteral(":/svgs/moreSettings.svg"));
}

void MoreSettingsMenuItem::setBadgeVisible(bool visible)
{
    if (visible == m_badgeVisible)
        return;
    m_badgeVisible = visible;
    update();
}

QRectF MoreSettingsMenuItem::badgeRect() const
{
    const QRect text = titleRect();
    const QFontMetricsF fm(sidebarItemFont());
    // At width 200 the title starts at 76 and its right edge is 191. An advance of 56 puts the dot
    // at 136; one of 110 would give 190 and is held at 185.
    const qreal x = qMin(qreal(text.right() - 6), text.left() + fm.horizontalAdvance(tr("更多设置")) + 4);
    const qreal y = text.center().y() - fm.height() * 0.5 - 1;
    return QRectF(x, y, 6, 6);
}

void MoreSettingsMenuItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintTitled(p, tr("更多设置"));
    if (m_badgeVisible) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(234, 25, 57));
        p.drawEllipse(badgeRect());
    }
}
