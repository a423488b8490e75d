/*
 * Turns mouse positions into stepped slider values and paints the track with its filled part.
 * Presses and left-button drags both go through valueAtX and snapped to setValue, whose change
 * signal and repaint come from QSlider. The style sheet makes the native groove and handle
 * transparent, and paintEvent draws without calling the base class.
 */
#include "pages/controls/CustomSlider.h"

#include "ui/widgets/PaintHelpers.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

CustomSlider::CustomSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setMinimumSize(100, 20);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setRange(0, 100);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QSlider::groove:horizontal { background: transparent; }"
                                 "QSlider::handle:horizontal { background: transparent; border: none; }"));
}

void CustomSlider::setGrooveHeight(int height)
{
    m_grooveHeight = height;
    update();
}

void CustomSlider::setStep(int step)
{
    m_step = qMax(1, step);
}

int CustomSlider::snapped(int value, int minimum, int maximum, int step)
{
    step = qMax(1, step);
    // C++ keeps the remainder's sign with the dividend, as the snap wants.
    const qint64 offset = qint64(value) + step / 2 - minimum;
    // With minimum 0 and step 10, 47 gives offset 52, remainder 2 and result 50. The clamp comes
    // last, so a maximum off the grid can still be returned: 97 in 0 to 98 becomes 100, then 98.
    const qint64 result = minimum + offset - (offset % step);
    return int(qBound<qint64>(qint64(minimum), result, qint64(qMax(minimum, maximum))));
}

int CustomSlider::valueAtX(int x) const
{
    // Positions left of the widget or beyond its width give the minimum or maximum, so a drag may
    // leave the slider.
    const int raw = QStyle::sliderValueFromPosition(minimum(), maximum(), x, width(), false);
    return snapped(raw, minimum(), maximum(), m_step);
}

void CustomSlider::mousePressEvent(QMouseEvent *event)
{
    setValue(valueAtX(qRound(event->position().x())));
    event->accept();
}

void CustomSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    setValue(valueAtX(qRound(event->position().x())));
    event->accept();
}

void CustomSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.38);
    p.setPen(Qt::NoPen);
    const int radius = m_grooveHeight / 2;
    const int top = (height() - m_grooveHeight) / 2;
    p.setBrush(QColor(0x33, 0x34, 0x48));
    p.drawRoundedRect(QRectF(0, top, width(), m_grooveHeight), radius, radius, Qt::AbsoluteSize);

    // Value 25 in 0 to 100 on a 400 pixel slider fills 100 pixels. An empty range counts as
    // nothing filled and avoids dividing by zero.
    const double ratio = minimum() < maximum() ? double(value() - minimum()) / double(maximum() - minimum()) : 0.0;
    const int filled = int(width() * ratio);
    if (filled <= 0)
        return;
    const QRectF part(0, top, filled, m_grooveHeight);
    p.setBrush(brandGradient(part));
    // Too short for two round ends: square corners.
    if (filled < 2 * radius)
        p.drawRect(part);
    else
        p.drawRoundedRect(part, radius, radius, Qt::AbsoluteSize);
}
