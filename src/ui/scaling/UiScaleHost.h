#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class CanvasProxyWidget;
class QGraphicsScene;
class QGraphicsView;

// Shows the fixed design canvas through a graphics view stretched to the
// host's size, so pages keep their design coordinates at any window size.
class UiScaleHost : public QWidget
{
    Q_OBJECT
public:
    explicit UiScaleHost(QWidget *parent = nullptr);
    ~UiScaleHost() override;

    QWidget *designCanvas() const;
    QWidget *viewport() const;
    QGraphicsView *view() const;
    double scaleFactor() const;
    QSize designSize() const;
    void setDesignSize(const QSize &size);
    void updateScale();
    QPoint mapToCanvas(const QPoint &hostPoint) const;
    QRect canvasRectInHost() const;
    QRect canvasRectGlobal() const;

signals:
    void scaleFactorChanged(double factor);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitProxyTo(const QSize &size);

    QSize m_designSize{1280, 720};
    double m_scaleFactor = 1.0;
    QGraphicsView *m_view = nullptr;
    QGraphicsScene *m_scene = nullptr;
    CanvasProxyWidget *m_proxy = nullptr;
    QWidget *m_canvas = nullptr;
    bool m_updating = false;
};
