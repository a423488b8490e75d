/*
 * Hands the parent item to QGraphicsProxyWidget and adds nothing else.
 */
#include "app/CanvasProxyWidget.h"

CanvasProxyWidget::CanvasProxyWidget(QGraphicsItem *parent)
    : QGraphicsProxyWidget(parent)
{
}
