/*
 * Keeps an on/off state and slides a round handle between two positions to show it. A left click
 * and a call from code both pass through setChecked, which starts the animation and emits toggled.
 * The state changes at once, while the handle position catches up through the handlePosition
 * property and its repaints.
 */
#include "pages/controls/WindowSwitchButton.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

// The animation finds its target by the property name, so "handlePosition" must match the
// Q_PROPERTY; each frame then goes through setHandlePosition.
WindowSwitchButton::WindowSwitchButton(QWidget *parent)
    : QWidget(parent), m_animation(new QPropertyAnimation(this, "handlePosition", this))
{
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    setFixedSize(40, 20);
    setCursor(Qt::PointingHandCursor);
}

QSize WindowSwitchButton::sizeHint() const
{
    return {40, 20};
}

void WindowSwitchButton::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    m_animation->stop();
    // Starting from the present position lets a flip halfway through turn back without a jump, for
    // example from 12 back to 2.
    m_animation->setStartValue(m_handlePosition);
    m_animation->setEndValue(checked ? kOnPosition : kOffPosition);
    m_animation->start();
    // The new state is already stored, so a slot that calls isChecked() gets the same value as the
    // argument.
    emit toggled(checked);
    update();
}

void WindowSwitchButton::setCornerRadius(int radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    update();
}

void WindowSwitchButton::setHandlePosition(int position)
{
    if (position == m_handlePosition)
        return;
    m_handlePosition = position;
    emit handlePositionChanged(position);
    update();
}

void WindowSwitchButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The switch flips on the press; there is no release handling.
    setChecked(!m_checked);
    event->accept();
}

void WindowSwitchButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Dimmed like a disabled slider.
    if (!isEnabled())
        p.setOpacity(0.38);
    p.setPen(Qt::NoPen);
    p.setBrush(m_checked ? m_checkedColor : m_uncheckedColor);
    p.drawRoundedRect(QRectF(0, 0, 40, 20), m_cornerRadius, m_cornerRadius, Qt::AbsoluteSize);
    p.setBrush(m_handleColor);
    // The 16 pixel handle leaves a 2 pixel gap at both ends: at 22 it reaches 38 of 40.
    p.drawEllipse(QRectF(m_handlePosition, 2, 16, 16));
}

void WindowSwitchButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize ends any animation where it was heading, without notifying.
    m_animation->stop();
    m_handlePosition = m_checked ? kOnPosition : kOffPosition;
    update();
}
