/*
 * Keeps one picture with its design size and draws it only while the flag, the pixmap and the size
 * are all usable.
 */
#include "app/titlebar/SharedBackground.h"

#include "ui/widgets/PaintHelpers.h"

#include <QRect>

void SharedBackground::set(bool enabled, const QPixmap &pixmap, const QSize &designSize)
{
    m_enabled = enabled;
    // Switching off also drops this object's share of the pixels.
    m_pixmap = enabled ? pixmap : QPixmap();
    m_designSize = enabled && designSize.isValid() ? designSize : QSize();
}

bool SharedBackground::paint(QPainter *painter, const QRect &target, const QPoint &canvasOffset) const
{
    if (!m_enabled || m_pixmap.isNull() || !m_designSize.isValid())
        return false;
    drawPixmapCentered(painter, target, canvasOffset, m_designSize, m_pixmap);
    return true;
}
