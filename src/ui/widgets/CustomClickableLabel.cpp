/*
 * Turns a label into something that can be clicked like a button. The press is remembered in
 * m_pressed, and the release decides whether it was a click. Hover is reported whether or not the
 * label is clickable.
 */
#include "ui/widgets/CustomClickableLabel.h"

#include <QMouseEvent>

CustomClickableLabel::CustomClickableLabel(QWidget *parent, bool clickable, Qt::WindowFlags flags)
    : QLabel(parent, flags)
    , m_clickable(clickable)
{
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CustomClickableLabel::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CustomClickableLabel::mousePressEvent(QMouseEvent *event)
{
    if (isEnabled() && m_clickable && event->button() == Qt::LeftButton) {
        m_pressed = true;
        // Accepting the press keeps it from the parent and makes this label the receiver of the
        // matching release, even one outside its area.
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void CustomClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!(isEnabled() && m_clickable && event->button() == Qt::LeftButton)) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    const bool wasPressed = m_pressed;
    // Cleared before clicked() goes out, so slots see isPressed() as false.
    m_pressed = false;
    const QPoint at = mapFromGlobal(event->globalPosition().toPoint());
    if (wasPressed && rect().contains(at))
        emit clicked();
    event->accept();
}

void CustomClickableLabel::enterEvent(QEnterEvent *event)
{
    emit hovered(true);
    QLabel::enterEvent(event);
}

void CustomClickableLabel::leaveEvent(QEvent *event)
{
    emit hovered(false);
    // A leave event cancels a pending press, so a release after it is no click.
    m_pressed = false;
    QLabel::leaveEvent(event);
}
