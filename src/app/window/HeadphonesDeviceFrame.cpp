// The frame's work on a frameless window: edge resize, title-bar move,
// maximize to the work area and back.
#include "app/window/HeadphonesDevice.h"

#include "account/profile/UserAccountMenuPopup.h"
#include "app/scaling/UiScaleHost.h"
#include "app/titlebar/CustomTitleBar.h"
#include "app/window/GlobalBackgroundWidget.h"
#include "platform/WindowCorners.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

namespace {

Qt::CursorShape cursorFor(HeadphonesDevice::ResizeEdge edges)
{
    switch (edges) {
    case HeadphonesDevice::Left:
    case HeadphonesDevice::Right: return Qt::SizeHorCursor;
    case HeadphonesDevice::Top:
    case HeadphonesDevice::Bottom: return Qt::SizeVerCursor;
    case HeadphonesDevice::TopLeft:
    case HeadphonesDevice::BottomRight: return Qt::SizeFDiagCursor;
    case HeadphonesDevice::TopRight:
    case HeadphonesDevice::BottomLeft: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

bool nearlyEqual(const QRect &a, const QRect &b)
{
    return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2 && std::abs(a.width() - b.width()) <= 2
           && std::abs(a.height() - b.height()) <= 2;
}

} // namespace

HeadphonesDevice::ResizeEdge HeadphonesDevice::edgesAt(const QPoint &point) const
{
    int edges = None;
    if (point.x() < kResizeMargin)
        edges |= Left;
    if (point.x() > width() - kResizeMargin)
        edges |= Right;
    if (point.y() < kResizeMargin)
        edges |= Top;
    if (point.y() > height() - kResizeMargin)
        edges |= Bottom;
    return ResizeEdge(edges);
}

void HeadphonesDevice::setWindowCursor(Qt::CursorShape shape) { setCursor(shape); }

void HeadphonesDevice::updateResizeCursor(const QPoint &point)
{
    const ResizeEdge edges = edgesAt(point);
    if (edges != None) {
        const Qt::CursorShape shape = cursorFor(edges);
        if (shape != m_cursorShape) {
            setWindowCursor(shape);
            m_cursorShape = shape;
        }
        m_cursorOverridden = true;
    } else if (m_cursorOverridden || m_cursorShape != Qt::ArrowCursor) {
        setWindowCursor(Qt::ArrowCursor);
        m_cursorShape = Qt::ArrowCursor;
        m_cursorOverridden = false;
    }
}

bool HeadphonesDevice::event(QEvent *event)
{
    if (!m_resizing && !m_dragging) {
        if (event->type() == QEvent::HoverLeave) {
            setWindowCursor(Qt::ArrowCursor);
            m_cursorShape = Qt::ArrowCursor;
            m_cursorOverridden = false;
        } else if (event->type() == QEvent::HoverMove) {
            updateResizeCursor(static_cast<QHoverEvent *>(event)->position().toPoint());
        }
    }
    return QMainWindow::event(event);
}

bool HeadphonesDevice::isTitleBarBlankAreaAt(const QPoint &point) const
{
    if (!m_titleBar || !m_scaleHost || !m_scaleHost->designCanvas())
        return false;
    const QPoint inHost = m_scaleHost->mapFrom(this, point);
    const QPoint onCanvas = m_scaleHost->mapToCanvas(inHost);
    if (onCanvas.x() < 0 || onCanvas.y() < 0 || !m_titleBar->geometry().contains(onCanvas))
        return false;
    return m_titleBar->isBlankArea(onCanvas - m_titleBar->geometry().topLeft());
}

bool HeadphonesDevice::titleBarPointFrom(QObject *watched, const QPoint &position, QPoint *titlePoint) const
{
    QPoint p;
    if (watched == m_titleBar) {
        p = position;
    } else if (watched == m_scaleHost->designCanvas()) {
        p = position - m_titleBar->geometry().topLeft();
    } else if (watched == m_scaleHost->viewport()) {
        const QPoint canvas = m_scaleHost->mapToCanvas(m_scaleHost->viewport()->mapTo(m_scaleHost, position));
        if (canvas.x() < 0 || canvas.y() < 0)
            return false;
        p = canvas - m_titleBar->geometry().topLeft();
    } else {
        return false;
    }
    if (!m_titleBar->rect().contains(p))
        return false;
    *titlePoint = p;
    return true;
}

bool HeadphonesDevice::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport paints the canvas: title bar and current page are on
    // screen, the other pages can be built.
    if (event->type() == QEvent::Paint && !m_firstPainted && m_scaleHost && watched == m_scaleHost->viewport()) {
        m_firstPainted = true;
        QTimer::singleShot(0, this, &HeadphonesDevice::buildDeferredPagesWhenIdle);
    }
    const bool watchedPart = m_titleBar && m_scaleHost
                             && (watched == m_titleBar || watched == m_scaleHost->designCanvas()
                                 || watched == m_scaleHost->viewport());
    if (watchedPart && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QPoint titlePoint;
        if (mouse->button() == Qt::LeftButton && titleBarPointFrom(watched, mouse->position().toPoint(), &titlePoint)
            && m_titleBar->isBlankArea(titlePoint)) {
            if (event->type() == QEvent::MouseButtonDblClick) {
                toggleWindowState();
                return true;
            }
            QWindow *native = windowHandle();
            if (!native || !native->startSystemMove()) {
                m_dragging = true;
                m_dragAnchor = mouse->globalPosition().toPoint();
                grabMouse();
            }
            event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void HeadphonesDevice::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QMainWindow::mousePressEvent(event);
        return;
    }
    const ResizeEdge edges = edgesAt(event->position().toPoint());
    if (edges != None) {
        m_resizing = true;
        m_resizeEdges = edges;
        m_resizePointer = m_dragAnchor = event->globalPosition().toPoint();
        grabMouse();
        setWindowCursor(cursorFor(edges));
        m_resizeThrottle.invalidate();
        event->accept();
        return;
    }
    if (isTitleBarBlankAreaAt(event->position().toPoint())) {
        m_dragging = true;
        m_dragAnchor = event->globalPosition().toPoint();
        event->accept();
        return;
    }
    QMainWindow::mousePressEvent(event);
}

QRect HeadphonesDevice::resizeRectForDrag(const QPoint &pointer) const
{
    // QRect's right and bottom are inclusive: an edge dragged past the
    // minimum stops at exactly the minimum size, not one pixel beyond it.
    QRect r = geometry();
    if (m_resizeEdges & Left)
        r.setLeft(std::min(pointer.x(), r.right() - minimumWidth() + 1));
    if (m_resizeEdges & Right)
        r.setRight(std::max(pointer.x(), r.left() + minimumWidth() - 1));
    if (m_resizeEdges & Top)
        r.setTop(std::min(pointer.y(), r.bottom() - minimumHeight() + 1));
    if (m_resizeEdges & Bottom)
        r.setBottom(std::max(pointer.y(), r.top() + minimumHeight() - 1));
    if (r.width() < minimumWidth() || r.height() < minimumHeight() || r.isEmpty())
        return geometry();
    r.setWidth(std::min(r.width(), maximumWidth()));
    r.setHeight(std::min(r.height(), maximumHeight()));
    return r;
}

void HeadphonesDevice::mouseMoveEvent(QMouseEvent *event)
{
    if (m_resizing) {
        m_resizePointer = event->globalPosition().toPoint();
        if (m_resizeThrottle.isValid()) {
            const qint64 elapsed = m_resizeThrottle.elapsed();
            if (elapsed - m_lastResizeMs > kResizeThrottleMs) {
                setGeometry(resizeRectForDrag(m_resizePointer));
                m_lastResizeMs = elapsed;
            }
        } else {
            setGeometry(resizeRectForDrag(m_resizePointer));
            m_resizeThrottle.start();
            m_lastResizeMs = 0;
        }
        event->accept();
        return;
    }
    if (m_dragging) {
        const QPoint global = event->globalPosition().toPoint();
        move(pos() + (global - m_dragAnchor));
        m_dragAnchor = global;
        event->accept();
        return;
    }
    updateResizeCursor(event->position().toPoint());
    QMainWindow::mouseMoveEvent(event);
}

void HeadphonesDevice::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (m_resizing) {
            // The last pointer is applied while the edges are still known;
            // cleared first, the final step of a throttled drag would be lost.
            const QRect finalRect = resizeRectForDrag(m_resizePointer);
            m_resizing = false;
            m_resizeEdges = None;
            releaseMouse();
            setWindowCursor(Qt::ArrowCursor);
            setGeometry(finalRect);
            m_resizeThrottle.invalidate();
            QScreen *screen = this->screen() ? this->screen() : QGuiApplication::screenAt(frameGeometry().center());
            const bool nowMaximized = screen && nearlyEqual(geometry(), screen->availableGeometry());
            if (!nowMaximized)
                m_normalGeometry = geometry();
            if (nowMaximized != m_maximized) {
                m_maximized = nowMaximized;
                syncFramelessMaximized();
            }
            if (!m_maximized && windowHandle())
                Platform::setRoundedWindowCorners(windowHandle(), true);
        } else if (m_dragging) {
            m_dragging = false;
            if (mouseGrabber() == this)
                releaseMouse();
            if (!m_maximized)
                m_normalGeometry = geometry();
            m_maximized = false;
            syncFramelessMaximized();
        }
        event->accept();
    }
    QMainWindow::mouseReleaseEvent(event);
}

void HeadphonesDevice::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isTitleBarBlankAreaAt(event->position().toPoint())) {
        toggleWindowState();
        event->accept();
        return;
    }
    QMainWindow::mouseDoubleClickEvent(event);
}

void HeadphonesDevice::toggleWindowState()
{
    setUpdatesEnabled(false);
    if (m_maximized) {
        if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            showNormal();
        setGeometry(m_normalGeometry.isNull() || !m_normalGeometry.isValid() ? QRect(100, 100, 1280, 720)
                                                                             : m_normalGeometry);
        m_maximized = false;
    } else {
        m_normalGeometry = geometry();
        if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            showNormal();
        QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen)
            setGeometry(screen->availableGeometry());
        m_maximized = true;
    }
    m_resizing = false;
    m_dragging = false;
    m_resizeThrottle.invalidate();
    setWindowCursor(Qt::ArrowCursor);
    m_cursorShape = Qt::ArrowCursor;
    m_cursorOverridden = false;
    syncFramelessMaximized();
    setUpdatesEnabled(true);
}

void HeadphonesDevice::syncFramelessMaximized()
{
    if (!m_centralWidget)
        return;
    if (!m_shapeSynced || m_shapeSyncedValue != m_maximized) {
        if (m_maximized != m_framelessPropertyValue) {
            m_framelessPropertyValue = m_maximized;
            m_centralWidget->setProperty("framelessMaximized", m_maximized);
            m_centralWidget->style()->unpolish(m_centralWidget);
            m_centralWidget->style()->polish(m_centralWidget);
        }
        applyWindowShape();
        m_shapeSyncedValue = m_maximized;
        m_shapeSynced = true;
    }
    if (m_titleBar)
        m_titleBar->setMaximized(m_maximized);
}

void HeadphonesDevice::applyWindowShape()
{
    if (m_maximized)
        clearMask();
    else if (windowHandle())
        Platform::setRoundedWindowCorners(windowHandle(), true);
}

QSize HeadphonesDevice::availableScreenSize()
{
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary) {
        const QRect virt = primary->availableVirtualGeometry();
        if (virt.isValid() && !virt.isEmpty())
            return virt.size();
    }
    QRect united;
    for (QScreen *screen : QGuiApplication::screens())
        united = united.united(screen->availableGeometry());
    if (united.isValid() && !united.isEmpty())
        return united.size();
    return primary ? primary->availableSize() : QSize(2560, 1440);
}

void HeadphonesDevice::updateMaximumSize()
{
    setMaximumSize(availableScreenSize().expandedTo(QSize(1280, 720)));
}

void HeadphonesDevice::stopResizing()
{
    if (!m_resizing)
        return;
    m_resizing = false;
    m_resizeEdges = None;
    releaseMouse();
    setWindowCursor(Qt::ArrowCursor);
    m_resizeThrottle.invalidate();
}

void HeadphonesDevice::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layoutBackgroundWidget();
    if (m_scaleHost)
        m_scaleHost->updateScale();
    if (m_accountMenu && m_accountMenu->isVisible())
        m_accountMenu->reposition();
}

void HeadphonesDevice::hideEvent(QHideEvent *event)
{
    if (mouseGrabber() == this)
        releaseMouse();
    m_resizing = false;
    m_dragging = false;
    m_resizeThrottle.invalidate();
    QMainWindow::hideEvent(event);
}

void HeadphonesDevice::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        stopResizing();
        m_dragging = false;
        if (!(windowState() & Qt::WindowMinimized))
            syncFramelessMaximized();
        m_cursorShape = Qt::ArrowCursor;
        m_cursorOverridden = false;
        updateResizeCursor(mapFromGlobal(QCursor::pos()));
    } else if (event->type() == QEvent::LanguageChange) {
        if (m_titleBar) {
            applySessionTitle();
            updateTitleForCurrentPage();
        }
        retranslateTray();
    }
    QMainWindow::changeEvent(event);
}
