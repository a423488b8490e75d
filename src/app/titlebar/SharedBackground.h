#pragma once

#include <QPixmap>
#include <QPoint>
#include <QSize>

class QPainter;
class QRect;

// The slice of the one picture that the title bar and the full-window
// screens share while one of those screens is current.
class SharedBackground
{
public:
    // The picture is kept only when enabled, the size only when enabled and valid.
    void set(bool enabled, const QPixmap &pixmap, const QSize &designSize);
    bool isEnabled() const { return m_enabled; }
    // Draws the slice under `target` at `canvasOffset`; false when there is
    // nothing to draw and the widget paints its own background.
    bool paint(QPainter *painter, const QRect &target, const QPoint &canvasOffset) const;

private:
    bool m_enabled = false;
    QPixmap m_pixmap;
    QSize m_designSize;
};
