/*
 * Positions one child widget by hand, without a layout, and repeats this whenever the host is
 * resized or shown.
 */
#include "pages/surround/SurroundVisualAreaHost.h"

SurroundVisualAreaHost::SurroundVisualAreaHost(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_StyledBackground, false);
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
}

void SurroundVisualAreaHost::setLayerWidget(QWidget *layer)
{
    m_layer = layer;
    if (layer)
        layer->setParent(this);
    placeLayer();
}

void SurroundVisualAreaHost::placeLayer()
{
    if (!m_layer || !m_layer->size().isValid())
        return;
    const int w = m_layer->width();
    const int h = m_layer->height();
    const int x = qMax(0, (width() - w) / 2);
    // In a host of 972 by 422 a layer of 400 by 382 lands at (286, 40). With less height the inner
    // qMax terms stop at 0, so y never drops below 40.
    const int y = 40 + qMax(0, (qMax(0, height() - 40) - h) / 2);
    m_layer->move(x, y);
}

void SurroundVisualAreaHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLayer();
}

void SurroundVisualAreaHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeLayer();
}
