/*
 * Fills the area around the scaled canvas, following the host's position and scale at each paint.
 * Without a host, or with an empty canvas, the plain window colour remains.
 */
#include "app/window/GlobalBackgroundWidget.h"

#include "ui/scaling/UiScaleHost.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

GlobalBackgroundWidget::GlobalBackgroundWidget(QWidget *parent)
    : QWidget(parent)
{
}

void GlobalBackgroundWidget::setScaleHost(UiScaleHost *host)
{
    if (m_scaleHost == host)
        return;
    m_scaleHost = host;
    update();
}

void GlobalBackgroundWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(20, 21, 35));
    if (!m_scaleHost)
        return;
    const QRect hostRect = m_scaleHost->canvasRectInHost();
    if (!hostRect.isValid() || hostRect.isEmpty())
        return;
    const QPoint origin = mapFromGlobal(m_scaleHost->mapToGlobal(QPoint(0, 0)));
    const QRect canvas(origin + hostRect.topLeft(), hostRect.size());
    const double s = m_scaleHost->scaleFactor();
    // The last pixel row of the scaled title bar. At scale 1.5 and canvas top 0 this is 96 - 1 =
    // 95; the max keeps the bar at least one row high.
    const int lineY = canvas.top() + std::max(int(std::lround(64 * s)), 1) - 1;
    p.fillRect(QRect(0, lineY, width(), 1), QColor(74, 71, 106));
    if (canvas.bottom() < rect().bottom()) {
        const int w = std::max(int(std::lround(200 * s)), 1);
        p.fillRect(QRect(QPoint(canvas.left(), canvas.bottom() + 1), QPoint(canvas.left() + w - 1, rect().bottom())),
                   QColor(26, 27, 47));
    }
}
