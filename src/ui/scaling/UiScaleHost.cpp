/*
 * Keeps a fixed-size canvas inside a graphics proxy and stretches the view over it to fill the
 * host, so child pages never see the window's real size. Every resize, show or change of design
 * size ends in updateScale(), which refits the proxy, rebuilds the view transform and reports a
 * new factor if it moved. Width and height are stretched independently, while the published factor
 * is the smaller of the two. The mapping methods read the view's current transform, so their
 * results hold only until the next updateScale().
 */
#include "ui/scaling/UiScaleHost.h"

#include "ui/scaling/CanvasProxyWidget.h"
#include "ui/scaling/UiScale.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QVBoxLayout>

UiScaleHost::UiScaleHost(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("UiScaleHost { background-color: #141523; border: none; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // Created without a parent because a proxy can embed only a top-level widget; setWidget()
    // below then hands its ownership to the proxy, and addItem() hands the proxy to the scene.
    m_canvas = new QWidget;
    m_canvas->setObjectName(QStringLiteral("uiDesignCanvas"));
    m_canvas->setFixedSize(m_designSize);
    m_canvas->setAttribute(Qt::WA_StyledBackground);
    m_canvas->setStyleSheet(QStringLiteral("QWidget#uiDesignCanvas { background-color: transparent; border: none; }"));

    m_scene = new QGraphicsScene(this);
    m_scene->setBackgroundBrush(QColor(20, 21, 35));

    m_proxy = new CanvasProxyWidget;
    m_proxy->setWidget(m_canvas);
    m_scene->addItem(m_proxy);
    m_scene->setSceneRect(0, 0, m_designSize.width(), m_designSize.height());
    m_proxy->setPos(0, 0);
    m_proxy->setAcceptTouchEvents(false);
    m_proxy->setFocusPolicy(Qt::StrongFocus);
    m_proxy->setFlag(QGraphicsItem::ItemIsPanel, true);
    m_proxy->setFlag(QGraphicsItem::ItemIsFocusable, true);
    m_proxy->setFlag(QGraphicsItem::ItemClipsChildrenToShape, false);
    m_proxy->setFlag(QGraphicsItem::ItemClipsToShape, false);
    m_proxy->setCacheMode(QGraphicsItem::NoCache);

    m_view = new QGraphicsView(m_scene, this);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setLineWidth(0);
    // With scroll bars off the viewport keeps the view's full area; a bar would shrink the very
    // rectangle the scale is computed from.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // No anchors plus top-left alignment keep scene point (0, 0) at the viewport's corner, so
    // neither scaling nor resizing shifts the canvas.
    m_view->setTransformationAnchor(QGraphicsView::NoAnchor);
    m_view->setResizeAnchor(QGraphicsView::NoAnchor);
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setBackgroundBrush(QColor(20, 21, 35));
    m_view->setStyleSheet(QStringLiteral("background: transparent; border: none; padding: 0px; margin: 0px;"));
    m_view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    m_view->setDragMode(QGraphicsView::NoDrag);
    m_view->setInteractive(true);
    m_view->viewport()->setFocusPolicy(Qt::StrongFocus);
    m_view->viewport()->setAttribute(Qt::WA_AcceptTouchEvents, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
}

UiScaleHost::~UiScaleHost()
{
    // Only the registered host withdraws itself; destroying another instance leaves the current
    // registration alone.
    if (currentUiScaleHost() == this)
        unregisterUiScaleHost(this);
}

QWidget *UiScaleHost::designCanvas() const
{
    return m_canvas;
}

QWidget *UiScaleHost::viewport() const
{
    return m_view ? m_view->viewport() : nullptr;
}

QGraphicsView *UiScaleHost::view() const
{
    return m_view;
}

double UiScaleHost::scaleFactor() const
{
    return m_scaleFactor;
}

QSize UiScaleHost::designSize() const
{
    return m_designSize;
}

void UiScaleHost::setDesignSize(const QSize &size)
{
    if (!size.isValid() || size == m_designSize)
        return;
    m_designSize = size;
    updateScale();
}

void UiScaleHost::updateScale()
{
    // m_updating stops re-entry: refitting the canvas or a slot on scaleFactorChanged may lead
    // back here, and such a nested call returns without touching the transform.
    if (!m_view || !m_scene || m_designSize.isEmpty() || m_updating)
        return;
    m_updating = true;
    const QRectF area = QRectF(m_view->viewport()->rect());
    // A viewport with no area yet leaves the transform and the last factor as they were.
    if (area.width() > 0 && area.height() > 0) {
        const qreal w = m_designSize.width();
        const qreal h = m_designSize.height();
        if (m_canvas) {
            fitProxyTo(m_designSize);
            m_scene->setSceneRect(0, 0, w, h);
        }
        // scale() multiplies onto the existing matrix, so without this reset every resize would
        // compound the previous one.
        m_view->resetTransform();
        const qreal sx = qMax<qreal>(area.width(), 1) / w;
        const qreal sy = qMax<qreal>(area.height(), 1) / h;
        if (sx > 0.001 && sy > 0.001)
            m_view->scale(sx, sy);
        // A 1920 by 900 viewport over a 1280 by 720 design gives sx 1.5 and sy 1.25: the canvas is
        // stretched by both, and 1.25 is published, so lengths scaled by it fit in either
        // direction.
        const double factor = qMin(sx, sy);
        if (!sameScaleFactor(factor, m_scaleFactor)) {
            m_scaleFactor = factor;
            emit scaleFactorChanged(factor);
        }
    }
    m_updating = false;
}

void UiScaleHost::fitProxyTo(const QSize &size)
{
    if (!m_proxy || !m_proxy->widget() || !size.isValid() || size.isEmpty())
        return;
    m_proxy->announceGeometryChange();
    m_proxy->resize(size);
    // The old fixed size would clamp a plain resize(), so the limits move first.
    m_canvas->setFixedSize(size);
    m_canvas->resize(size);
    m_canvas->updateGeometry();
    m_proxy->setPos(0, 0);
    m_proxy->update();
}

QPoint UiScaleHost::mapToCanvas(const QPoint &hostPoint) const
{
    // (-1, -1) means the point is not over the viewport. At a scale of 1.5, viewport point (960,
    // 540) becomes canvas point (640, 360).
    if (!m_view)
        return QPoint(-1, -1);
    QWidget *port = m_view->viewport();
    const QPoint inPort = port->mapFrom(this, hostPoint);
    if (!port->rect().contains(inPort))
        return QPoint(-1, -1);
    return m_view->mapToScene(inPort).toPoint();
}

QRect UiScaleHost::canvasRectInHost() const
{
    if (!m_view || !m_view->viewport() || m_designSize.isEmpty())
        return QRect();
    QWidget *port = m_view->viewport();
    const QPoint a = port->mapTo(this, m_view->mapFromScene(QPointF(0, 0)));
    const QPoint b = port->mapTo(this, m_view->mapFromScene(QPointF(m_designSize.width(), m_designSize.height())));
    // Built from differences because QRect's two-corner constructor counts both corners as inside
    // and would come out one pixel wider and taller.
    return QRect(a.x(), a.y(), b.x() - a.x(), b.y() - a.y()).normalized();
}

QRect UiScaleHost::canvasRectGlobal() const
{
    const QRect local = canvasRectInHost();
    if (local.isNull())
        return QRect();
    return QRect(mapToGlobal(local.topLeft()), local.size());
}

void UiScaleHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateScale();
}

void UiScaleHost::showEvent(QShowEvent *event)
{
    // A show need not bring a resize with it, so the fit is run here too.
    QWidget::showEvent(event);
    updateScale();
}
