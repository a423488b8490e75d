/*
 * Paints a gradient pill with white text and, while a flag is set, a red dot near the end of the
 * text. Painting and outside callers take the dot's place from the same calculation.
 */
#include "pages/more/MoreSettingsActionButton.h"

#include "ui/widgets/PaintHelpers.h"
#include "pages/more/MoreSettingsFlatButton.h"

#include <QFontMetricsF>
#include <QPainter>

MoreSettingsActionButton::MoreSettingsActionButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setUpMoreSettingsFlatButton(this, 108, 36);
}

void MoreSettingsActionButton::setBadge(bool on)
{
    if (on == m_badge)
        return;
    m_badge = on;
    update();
}

QRectF MoreSettingsActionButton::badgeRect() const
{
    const QRectF r(0.5, 0.5, width() - 1, height() - 1);
    const QFontMetricsF fm(font());
    const double w = fm.horizontalAdvance(text());
    const QPointF c = r.center();
    // The dot starts 4 pixels after the centered text but stays within the pill. At a width of
    // 108, text 40 wide gives 54 + 20 + 4 = 78, while text 90 wide would give 103 and is held at
    // 96.
    const double x = qMin(c.x() + w / 2 + 4, double(width() - 12));
    const double y = qMax(c.y() - fm.height() / 2 - 1, 5.0);
    return {x, y, 6, 6};
}

void MoreSettingsActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, width() - 1, height() - 1);
    p.setPen(Qt::NoPen);
    p.setBrush(brandGradient(r));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
    if (m_badge) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xEA, 0x19, 0x39));
        p.drawEllipse(badgeRect());
    }
}
