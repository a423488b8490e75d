#pragma once

#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Input as a person gives it: every press, move and key goes to the
// top-level window's handle and takes the window system's road from there
// (the window, the scaling view's viewport, the scene, the widget).
namespace WindowInput {

struct Target
{
    QWindow *window = nullptr;
    QPoint point;
    explicit operator bool() const { return window != nullptr; }
};

// Where `local` of `widget` lies on the window it is drawn in, through every
// graphics view that shows it scaled.
inline Target locate(QWidget *widget, QPoint local)
{
    if (!widget)
        return {};
    QWidget *top = widget->window();
    QPoint point = widget->mapTo(top, local);
    while (QGraphicsProxyWidget *proxy = top->graphicsProxyWidget()) {
        QGraphicsScene *scene = proxy->scene();
        QGraphicsView *view = scene && !scene->views().isEmpty() ? scene->views().constFirst() : nullptr;
        if (!view)
            return {};
        const QPoint inPort = view->mapFromScene(proxy->mapToScene(QPointF(point)));
        top = view->viewport()->window();
        point = view->viewport()->mapTo(top, inPort);
    }
    return {top->windowHandle(), point};
}

inline Target locate(QWidget *widget) { return widget ? locate(widget, widget->rect().center()) : Target{}; }

inline bool click(const Target &t, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
{
    if (!t)
        return false;
    QTest::mouseClick(t.window, button, mods, t.point);
    return true;
}

inline bool click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton) { return click(locate(widget), button); }
inline bool click(QWidget *widget, QPoint local, Qt::MouseButton button = Qt::LeftButton)
{
    return click(locate(widget, local), button);
}

inline bool doubleClick(const Target &t)
{
    if (!t)
        return false;
    QTest::mouseClick(t.window, Qt::LeftButton, {}, t.point);
    QTest::mouseDClick(t.window, Qt::LeftButton, {}, t.point);
    return true;
}

inline void moveTo(const Target &t)
{
    if (t)
        QTest::mouseMove(t.window, t.point);
}

// One pointer event at `local`, as QTest makes it but taking (0,0) as it
// stands (QTest reads it as "the window's middle"), so a drag can end on
// the window's corner.
inline void pointer(QEvent::Type type, QWindow *window, QPoint local, Qt::MouseButton button = Qt::LeftButton)
{
    using QTestPrivate::qtestMouseButtons;
    QTest::lastMouseTimestamp += 1;
    if (type == QEvent::MouseButtonPress)
        qtestMouseButtons.setFlag(button, true);
    else if (type == QEvent::MouseButtonRelease)
        qtestMouseButtons.setFlag(button, false);
    qt_handleMouseEvent(window, local, window->mapToGlobal(local), qtestMouseButtons,
                        type == QEvent::MouseMove ? Qt::NoButton : button, type, {}, QTest::lastMouseTimestamp);
    if (type == QEvent::MouseButtonRelease)
        QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
    qApp->processEvents();
}

// Pressed at `from`, moved in `steps` even steps, released at `to`. The
// steps are where the pointer is on the screen: a window that moves under
// it (a title-bar drag, a left or top edge) does not carry the pointer along.
inline bool drag(const Target &from, QPoint to, int steps = 4)
{
    if (!from)
        return false;
    QWindow *w = from.window;
    const QPoint start = w->mapToGlobal(from.point);
    const QPoint delta = to - from.point;
    pointer(QEvent::MouseButtonPress, w, from.point);
    for (int i = 1; i <= steps; ++i)
        pointer(QEvent::MouseMove, w, w->mapFromGlobal(start + delta * i / steps));
    pointer(QEvent::MouseButtonRelease, w, w->mapFromGlobal(start + delta));
    return true;
}

// Keys reach the focused widget of the window that has the focus.
inline void type(QWidget *anyWidgetOfTheWindow, const QString &text)
{
    const Target t = locate(anyWidgetOfTheWindow);
    if (!t)
        return;
    for (const QChar c : text)
        QTest::keyClick(t.window, c.toLatin1());
}

inline void key(QWidget *anyWidgetOfTheWindow, Qt::Key k)
{
    const Target t = locate(anyWidgetOfTheWindow);
    if (t)
        QTest::keyClick(t.window, k);
}

} // namespace WindowInput
