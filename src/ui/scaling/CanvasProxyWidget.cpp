/*
 * Hands the parent item to the base class and sets up nothing more.
 */
#include "ui/scaling/CanvasProxyWidget.h"

CanvasProxyWidget::CanvasProxyWidget(QGraphicsItem *parent)
    : QGraphicsProxyWidget(parent)
{
}
