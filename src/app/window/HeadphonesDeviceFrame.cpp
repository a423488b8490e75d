// The frame's work on a frameless window: edge resize, title-bar move,
// maximize to the work area and back.
#include "app/window/HeadphonesDevice.h"

#include "account/profile/UserAccountMenuPopup.h"
#include "ui/scaling/UiScaleHost.h"
#include "app/titlebar/CustomTitleBar.h"
#include "app/window/GlobalBackgroundWidget.h"
#include "platform/WindowCorners.h"

#include <QCursor>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

namespace {

// Opposite corners lie on the same diagonal and share one shape. A sum that names no side or
// corner, such as Left with Right on a window narrower than two margins, falls to the arrow, as
// None does.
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

// Allows 2 pixels of difference in each of x, y, width and height. A window at (1, 0) sized
// 1918x1041 still matches a work area at (0, 0) sized 1920x1040; a width of 1917 would not.
bool nearlyEqual(const QRect &a, const QRect &b)
{
    return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2 && std::abs(a.width() - b.width()) <= 2
           && std::abs(a.height() - b.height()) <= 2;
}

} // namespace

// Each side is tested on its own and the flags are added up, so a point near two sides gives a
// corner. There is no outer bound: a negative x still counts as the left edge. With a margin of 8
// and a width of 1000, x up to 7 is left and x from 993 on is right.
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
    // The sum of two side flags has to equal the matching corner value, since cursorFor picks the
    // corner shapes by it and resizeRectForDrag takes it apart again bit by bit.
    return ResizeEdge(edges);
}

// The viewport covers the whole window and is what the pointer is over, so
// the edge cursor is set there too; arrow hands it back to the view, which
// shows the cursors of the widgets under the pointer.
void HeadphonesDevice::setWindowCursor(Qt::CursorShape shape)
{
    setCursor(shape);
    // Before the scale host has a viewport, only the window itself carries the shape.
    if (!m_scaleHost || !m_scaleHost->viewport())
        return;
    if (shape == Qt::ArrowCursor)
        m_scaleHost->viewport()->unsetCursor();
    else
        m_scaleHost->viewport()->setCursor(shape);
}

// Takes window coordinates. m_cursorShape and m_cursorOverridden remember what is shown, so a
// pointer sliding along one edge does not set the same cursor on each move. Code that calls
// setWindowCursor directly must bring both fields in line, or the next call here may skip a change
// that is needed.
void HeadphonesDevice::updateResizeCursor(const QPoint &point)
{
    // A maximized window has no edges to pull, so its border gets the ordinary cursor; framePress
    // applies the same rule to presses.
    const ResizeEdge edges = m_maximized ? None : edgesAt(point);
    if (edges != None) {
        const Qt::CursorShape shape = cursorFor(edges);
        if (shape != m_cursorShape || !m_cursorOverridden) {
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
    // During a resize or a drag the cursor belongs to that action, and hover events caused by the
    // moving window must not replace it.
    if (!m_resizing && !m_dragging) {
        if (event->type() == QEvent::HoverLeave) {
            setWindowCursor(Qt::ArrowCursor);
            m_cursorShape = Qt::ArrowCursor;
            m_cursorOverridden = false;
        } else if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverEnter) {
            // Letting go of a grab leaves and enters again with no move: the
            // edge the pointer rests on keeps its cursor.
            updateResizeCursor(static_cast<QHoverEvent *>(event)->position().toPoint());
        }
    }
    // Hover events are only observed here: they go on to the base class like the rest.
    return QMainWindow::event(event);
}

// Takes window coordinates and goes through the scale host to the unscaled canvas, where the title
// bar has its place. The title bar itself then decides whether the spot is free of controls.
bool HeadphonesDevice::isTitleBarBlankAreaAt(const QPoint &point) const
{
    if (!m_titleBar || !m_scaleHost || !m_scaleHost->designCanvas())
        return false;
    const QPoint inHost = m_scaleHost->mapFrom(this, point);
    const QPoint onCanvas = m_scaleHost->mapToCanvas(inHost);
    // geometry() is relative to the parent, so this comparison holds while the title bar sits
    // directly on the canvas.
    if (onCanvas.x() < 0 || onCanvas.y() < 0 || !m_titleBar->geometry().contains(onCanvas))
        return false;
    return m_titleBar->isBlankArea(onCanvas - m_titleBar->geometry().topLeft());
}

// The viewport and the window are widgets of one tree; the canvas and the
// title bar live in the scene and reach the window through the view.
bool HeadphonesDevice::windowPointFrom(QObject *watched, const QPoint &position, QPoint *windowPoint) const
{
    // For an object outside this set the function returns false and leaves *windowPoint as it was,
    // so callers must test the result before using the point.
    if (watched == this) {
        *windowPoint = position;
        return true;
    }
    if (!m_scaleHost || !m_scaleHost->view())
        return false;
    QWidget *port = m_scaleHost->viewport();
    if (watched == port) {
        *windowPoint = port->mapTo(this, position);
        return true;
    }
    QWidget *canvas = m_scaleHost->designCanvas();
    QPoint onCanvas;
    if (watched == canvas)
        onCanvas = position;
    else if (m_titleBar && watched == m_titleBar)
        onCanvas = m_titleBar->mapTo(canvas, position);
    else
        return false;
    // Canvas coordinates are used as scene coordinates, and the view applies its scale. At a scale
    // of 1.5 with no scrolling or offset, canvas point (100, 20) lands at (150, 30) in the
    // viewport.
    const QPoint inPort = m_scaleHost->view()->mapFromScene(QPointF(onCanvas));
    *windowPoint = port->mapTo(this, inPort);
    return true;
}

// Takes frame actions out of the events of the title bar, the canvas and the viewport before page
// widgets can use them. Returning true swallows an event; whatever the frame does not want goes on
// through the base class.
bool HeadphonesDevice::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport paints the canvas: title bar and current page are on
    // screen, the other pages can be built.
    if (event->type() == QEvent::Paint && !m_firstPainted && m_scaleHost && watched == m_scaleHost->viewport()) {
        // Set before the timer is queued, so later paints do not queue the work again. The zero
        // delay lets this paint finish before pages are built.
        m_firstPainted = true;
        QTimer::singleShot(0, this, &HeadphonesDevice::buildDeferredPagesWhenIdle);
    }
    const bool watchedPart = m_titleBar && m_scaleHost
                             && (watched == m_titleBar || watched == m_scaleHost->designCanvas()
                                 || watched == m_scaleHost->viewport());
    if (!watchedPart)
        return QMainWindow::eventFilter(watched, event);

    // A real pointer moves over the viewport, never over the window itself.
    if (watched == m_scaleHost->viewport() && !m_resizing && !m_dragging && !m_dragPending) {
        if (event->type() == QEvent::MouseMove) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            QPoint windowPoint;
            // With a button held, the move may belong to a widget's own drag, such as a slider, so
            // the edge cursor is left alone.
            if (mouse->buttons() == Qt::NoButton && windowPointFrom(watched, mouse->position().toPoint(), &windowPoint)) {
                updateResizeCursor(windowPoint);
                // Over an edge the view must not put a widget's cursor back.
                if (m_cursorOverridden)
                    return true;
            }
        } else if (event->type() == QEvent::Leave && m_cursorOverridden) {
            // The centre of the window stands for "on no edge": it sends updateResizeCursor down
            // the branch that gives the cursor back.
            updateResizeCursor(QPoint(width() / 2, height() / 2));
        }
    }

    // Qt reports the second press of a double click as its own event type, so both types have to
    // be caught for the title bar to toggle.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return QMainWindow::eventFilter(watched, event);
        QPoint windowPoint;
        // The point is converted first, as framePress works in window coordinates only. The global
        // position goes along because the window moves under the pointer during a drag, which
        // makes local positions useless as an anchor.
        if (windowPointFrom(watched, mouse->position().toPoint(), &windowPoint)
            && framePress(windowPoint, mouse->globalPosition().toPoint(),
                          event->type() == QEvent::MouseButtonDblClick)) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// A left press or double click at `windowPoint`. The edges come first (the
// top edge lies over the title bar); the blank title bar drags, or toggles
// on a double click. True when the frame took it.
bool HeadphonesDevice::framePress(const QPoint &windowPoint, const QPoint &globalPointer, bool doubleClick)
{
    // Without edges in the maximized state, a press on the topmost pixels reaches the title bar
    // test below and can drag the window out of it.
    const ResizeEdge edges = m_maximized ? None : edgesAt(windowPoint);
    if (edges != None) {
        // A double click on an edge is taken but does nothing. Passed on, one on the top edge
        // would reach the title bar and toggle the window.
        if (!doubleClick)
            beginEdgeResize(edges, globalPointer);
        return true;
    }
    if (!isTitleBarBlankAreaAt(windowPoint))
        return false;
    if (doubleClick)
        toggleWindowState();
    else
        beginTitleBarDrag(globalPointer);
    return true;
}

// Enters the resize state that mouseMoveEvent follows and mouseReleaseEvent, stopResizing,
// toggleWindowState or hideEvent ends.
void HeadphonesDevice::beginEdgeResize(ResizeEdge edges, const QPoint &globalPointer)
{
    m_resizing = true;
    m_resizeEdges = edges;
    m_resizePointer = m_dragAnchor = globalPointer;
    // The press usually arrived through the viewport. The grab sends the following moves and the
    // release to this window's own handlers, even when the pointer is outside it.
    grabMouse();
    setWindowCursor(cursorFor(edges));
    // An invalid timer marks "no step yet": the first move is then applied at once instead of
    // waiting out the throttle interval.
    m_resizeThrottle.invalidate();
}

// The window follows the pointer only once it has moved: a plain click on
// the title bar changes nothing. The window system then takes the move where
// it can; handed over on the press, it would follow a released button too.
void HeadphonesDevice::beginTitleBarDrag(const QPoint &globalPointer)
{
    m_dragPending = true;
    m_dragging = false;
    m_dragAnchor = globalPointer;
    grabMouse();
}

// Returns true when the window system has taken over the move. A function given in m_setup
// replaces the native call; without a native window there is nothing to hand over, and the caller
// moves the window itself.
bool HeadphonesDevice::startSystemMove()
{
    QWindow *native = windowHandle();
    if (!native)
        return false;
    return m_setup.startSystemMove ? m_setup.startSystemMove(native) : native->startSystemMove();
}

// Runs in two stages. The first real movement ends the pending state, restores a maximized window
// and offers the move to the window system; if that is refused, this and later calls move the
// window by hand.
void HeadphonesDevice::followTitleBarDrag(const QPoint &globalPointer)
{
    if (m_dragPending) {
        if (globalPointer == m_dragAnchor)
            return;
        m_dragPending = false;
        if (m_maximized) {
            // Dragged out of the maximized state: back to the normal size,
            // the pointer over the same share of the title bar.
            const QRect full = geometry();
            // With no usable remembered geometry, 1280x720 supplies the size; its position does
            // not matter, as moveTopLeft sets it below.
            QRect normal = m_normalGeometry.isValid() && !m_normalGeometry.isNull() ? m_normalGeometry
                                                                                    : QRect(0, 0, 1280, 720);
            // For a maximized window at x 0 with width 1920, a normal width of 1280 and the
            // pointer at x 960, the offset is 960 * 1280 / 1920 = 640, so the window starts at x
            // 320 with the pointer still at its middle. The 64-bit product cannot overflow on
            // large desktops.
            const int offsetX = full.width() > 0
                                    ? int(qint64(globalPointer.x() - full.x()) * normal.width() / full.width())
                                    : normal.width() / 2;
            normal.moveTopLeft(QPoint(globalPointer.x() - offsetX, full.y()));
            // Cleared before the sync, which reads the flag to choose the style, the window shape
            // and the title bar's state.
            m_maximized = false;
            setGeometry(normal);
            syncFramelessMaximized();
        }
        // The grab has to go before the hand-over, or this window would keep the pointer that the
        // system move needs. It is taken again only when the hand-over fails.
        releaseMouse();
        if (startSystemMove())
            return;
        grabMouse();
        m_dragging = true;
    }
    if (!m_dragging)
        return;
    // Each step adds only the distance since the previous one: from anchor 100 to pointer 110 the
    // window moves 10 and the anchor becomes 110. Without the new anchor the same distance would
    // be added again.
    move(pos() + (globalPointer - m_dragAnchor));
    m_dragAnchor = globalPointer;
}

// Handles presses delivered to the window itself; those over the viewport are caught earlier, in
// eventFilter.
void HeadphonesDevice::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton
        && framePress(event->position().toPoint(), event->globalPosition().toPoint(), false)) {
        event->accept();
        return;
    }
    QMainWindow::mousePressEvent(event);
}

// Starts from the current geometry and puts only the dragged sides at the global pointer position,
// so the opposite sides stay in place. It changes no state, and the callers apply the result.
QRect HeadphonesDevice::resizeRectForDrag(const QPoint &pointer) const
{
    // QRect's right and bottom are inclusive: an edge dragged past the
    // minimum stops at exactly the minimum size, not one pixel beyond it.
    QRect r = geometry();
    // With left 100, right 1399 and a minimum width of 1280, the left side can go no further than
    // 1399 - 1280 + 1 = 120, which leaves exactly 1280 pixels.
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
    // setWidth and setHeight keep the top-left corner, so the maximum size is cut from the right
    // and the bottom.
    r.setWidth(std::min(r.width(), maximumWidth()));
    r.setHeight(std::min(r.height(), maximumHeight()));
    return r;
}

void HeadphonesDevice::mouseMoveEvent(QMouseEvent *event)
{
    if (m_resizing) {
        // Stored even when the step is skipped, so the field holds the latest pointer position
        // known to the resize.
        m_resizePointer = event->globalPosition().toPoint();
        if (m_resizeThrottle.isValid()) {
            const qint64 elapsed = m_resizeThrottle.elapsed();
            // Geometry changes are spaced out because each one runs resizeEvent, which lays out
            // the background and rescales the whole canvas. Positions skipped here are made up for
            // by the next step or by the release.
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
    if (m_dragging || m_dragPending) {
        followTitleBarDrag(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    updateResizeCursor(event->position().toPoint());
    QMainWindow::mouseMoveEvent(event);
}

// Ends whichever of the three states is active: a resize, a press that never moved, or a drag by
// hand. A move taken by the window system has already cleared its flags and passes through.
void HeadphonesDevice::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (m_resizing) {
            // The release's pointer is applied while the edges are still
            // known; cleared first, the final step of a throttled drag would
            // be lost.
            m_resizePointer = event->globalPosition().toPoint();
            const QRect finalRect = resizeRectForDrag(m_resizePointer);
            // The state is cleared before the grab and the geometry change, so hover events that
            // these cause are handled as ordinary ones again.
            m_resizing = false;
            m_resizeEdges = None;
            releaseMouse();
            setGeometry(finalRect);
            m_resizeThrottle.invalidate();
            // The cursor of where the pointer rests: still over an edge, that
            // edge's, and the next hover move starts from what is shown.
            setWindowCursor(Qt::ArrowCursor);
            m_cursorShape = Qt::ArrowCursor;
            m_cursorOverridden = false;
            // finalRect is in global coordinates, so subtracting its corner turns the pointer into
            // the window coordinates that edgesAt expects.
            updateResizeCursor(m_resizePointer - finalRect.topLeft());
            QScreen *screen = this->screen() ? this->screen() : QGuiApplication::screenAt(frameGeometry().center());
            // A window pulled by its edges until it fills the work area counts as maximized, and
            // its title bar button then restores it. The remembered normal geometry is left alone
            // in that case, so there is a smaller size to return to.
            const bool nowMaximized = screen && nearlyEqual(geometry(), screen->availableGeometry());
            if (!nowMaximized)
                m_normalGeometry = geometry();
            if (nowMaximized != m_maximized) {
                m_maximized = nowMaximized;
                syncFramelessMaximized();
            }
            // syncFramelessMaximized skips the shape while the state is unchanged, so after a
            // plain resize the rounded corners are asked for here.
            if (!m_maximized && windowHandle())
                Platform::setRoundedWindowCorners(windowHandle(), true);
        } else if (m_dragPending) {
            // The pointer never left the pressed spot, so position, size and remembered geometry
            // stay as they were.
            m_dragPending = false;
            if (mouseGrabber() == this)
                releaseMouse();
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
    if (event->button() == Qt::LeftButton && !m_resizing
        && framePress(event->position().toPoint(), event->globalPosition().toPoint(), true)) {
        event->accept();
        return;
    }
    QMainWindow::mouseDoubleClickEvent(event);
}

// Maximized here means the work area's geometry plus m_maximized, not the window system's own
// maximized state. The flag, the geometry and the remembered normal geometry therefore have to
// change together.
void HeadphonesDevice::toggleWindowState()
{
    // Holds painting back while state, geometry and style change, so the steps between are not
    // drawn. It must be undone at the end of both branches.
    setUpdatesEnabled(false);
    if (m_maximized) {
        // A maximized or full-screen state set through Qt is left first, so that the geometry set
        // next applies to a normal window.
        if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            showNormal();
        setGeometry(m_normalGeometry.isNull() || !m_normalGeometry.isValid() ? QRect(100, 100, 1280, 720)
                                                                             : m_normalGeometry);
        m_maximized = false;
    } else {
        // Recorded before showNormal and setGeometry, which both may change it; this is the
        // rectangle the next toggle returns to.
        m_normalGeometry = geometry();
        if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            showNormal();
        QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen)
            setGeometry(screen->availableGeometry());
        m_maximized = true;
    }
    // A toggle can arrive while a press is pending or a drag is running, so the pointer state is
    // reset before the sync. Otherwise the next move would carry on with an outdated anchor.
    m_resizing = false;
    m_dragging = false;
    m_dragPending = false;
    if (mouseGrabber() == this)
        releaseMouse();
    m_resizeThrottle.invalidate();
    setWindowCursor(Qt::ArrowCursor);
    m_cursorShape = Qt::ArrowCursor;
    m_cursorOverridden = false;
    syncFramelessMaximized();
    setUpdatesEnabled(true);
}

// Brings the style, the window shape and the title bar in line with m_maximized. Call it after
// each change of that flag; repeated calls with the same value skip the costly part.
void HeadphonesDevice::syncFramelessMaximized()
{
    if (!m_centralWidget)
        return;
    // m_shapeSynced is false until the first full run, so the shape is applied once even if the
    // cached value happens to match already.
    if (!m_shapeSynced || m_shapeSyncedValue != m_maximized) {
        if (m_maximized != m_framelessPropertyValue) {
            m_framelessPropertyValue = m_maximized;
            // A style sheet does not re-evaluate property selectors when a dynamic property
            // changes; unpolish and polish make it do so.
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

// Gives the room across the whole desktop: two work areas of 1920x1040 side by side make
// 3840x1040. If the primary screen reports nothing usable, the areas are united by hand, and the
// fixed size is left for the case of no screen.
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
    // expandedTo takes the larger value in each direction, so a desktop of 1024x600 still gives a
    // maximum of 1280x720, the default window size used in this class.
    setMaximumSize(availableScreenSize().expandedTo(QSize(1280, 720)));
}

// Breaks off a resize without applying the last pointer position, unlike the release: the window
// keeps the size of its last step.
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
    // The scale follows the new window size, and the open account menu is placed after it.
    if (m_scaleHost)
        m_scaleHost->updateScale();
    if (m_accountMenu && m_accountMenu->isVisible())
        m_accountMenu->reposition();
}

// A hidden window may never see the button's release, so the grab and the three states end here. A
// leftover flag would make the window follow the pointer when shown again.
void HeadphonesDevice::hideEvent(QHideEvent *event)
{
    if (mouseGrabber() == this)
        releaseMouse();
    m_resizing = false;
    m_dragging = false;
    m_dragPending = false;
    m_resizeThrottle.invalidate();
    QMainWindow::hideEvent(event);
}

void HeadphonesDevice::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        stopResizing();
        m_dragging = false;
        m_dragPending = false;
        // Minimizing does not alter how the window looks when it comes back, so the style and
        // shape wait for the next state change.
        if (!(windowState() & Qt::WindowMinimized))
            syncFramelessMaximized();
        // With the remembered cursor cleared, updateResizeCursor sets an edge's shape afresh if
        // the pointer now rests on one.
        m_cursorShape = Qt::ArrowCursor;
        m_cursorOverridden = false;
        updateResizeCursor(mapFromGlobal(QCursor::pos()));
    } else if (event->type() == QEvent::LanguageChange) {
        // These titles are put together in code, so a new translator does not reach them until
        // they are built again.
        if (m_titleBar) {
            applySessionTitle();
            updateTitleForCurrentPage();
        }
        retranslateTray();
    }
    QMainWindow::changeEvent(event);
}
