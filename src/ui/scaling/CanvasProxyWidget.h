#pragma once

#include <QGraphicsProxyWidget>

// The scene item that embeds the design canvas.
class CanvasProxyWidget : public QGraphicsProxyWidget
{
    Q_OBJECT
public:
    explicit CanvasProxyWidget(QGraphicsItem *parent = nullptr);

    void announceGeometryChange() { prepareGeometryChange(); }
};
