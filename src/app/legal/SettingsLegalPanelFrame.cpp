/*
 * Paints a rounded panel in two fills, a gradient ring and a dark interior, converting the
 * design-pixel radius and border at each paint.
 */
#include "app/legal/SettingsLegalPanelFrame.h"

#include "ui/scaling/UiScale.h"
#include "ui/widgets/PaintHelpers.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

SettingsLegalPanelFrame::SettingsLegalPanelFrame(QWidget *parent, int radius, int border)
    : QFrame(parent)
    , m_radius(radius)
    , m_border(border)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFrameShape(QFrame::NoFrame);
}

void SettingsLegalPanelFrame::paintEvent(QPaintEvent *)
{
    const double r = scaledPixels(m_radius);
    // At least one pixel, so that a small scale cannot round the border away.
    const double b = std::max(scaledPixels(m_border), 1);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outerRect = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outer;
    outer.addRoundedRect(outerRect, std::max(r, 1.0), std::max(r, 1.0));
    const QRectF innerRect = outerRect.adjusted(b, b, -b, -b);
    QPainterPath inner;
    // Subtracting the border keeps both curves concentric: at scale 1, radius 24 and border 1 give
    // 23 inside.
    inner.addRoundedRect(innerRect, std::max(r - b, 0.0), std::max(r - b, 0.0));
    p.fillPath(outer.subtracted(inner), brandGradient(outerRect));
    p.fillPath(inner, QColor(20, 21, 35));
}
