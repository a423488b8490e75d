/*
 * Joins a CustomSlider and a text label into one fixed-size control. Mouse input and setValue both
 * end in the inner slider's valueChanged, which onValueChanged turns into the label text and then
 * the onValue signal. Blocking this widget's signals therefore silences onValue but not the label.
 */
#include "pages/controls/WindowSlidingControl.h"

#include "ui/widgets/PaintHelpers.h"
#include "pages/controls/CustomSlider.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

QString labelStyle(int pixelSize)
{
    return QStringLiteral("QLabel { font-family: %1; font-size: %2px; font-weight: 400; color: #FFFFFF; "
                          "background: transparent; border: none; }")
        .arg(uiFontFamilyList())
        .arg(pixelSize);
}

} // namespace

WindowSlidingControl::WindowSlidingControl(QWidget *parent) : QWidget(parent)
{
    m_slider = new CustomSlider(this);
    m_valueLabel = new QLabel(QString::number(m_slider->value()), this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_slider->setFixedWidth(m_sliderWidth);
    m_valueLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_valueLabel->setStyleSheet(labelStyle(10));
    connect(m_slider, &QSlider::valueChanged, this, &WindowSlidingControl::onValueChanged);
    layout->addWidget(m_slider, 0, Qt::AlignVCenter);
    layout->addWidget(m_valueLabel, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Replaces the provisional width set above; the total becomes 400 + 22 + 10 = 432 pixels by
    // 16.
    setMetrics(400, 12, 22, 16, 10, 16);
}

void WindowSlidingControl::setMetrics(int sliderWidth, int grooveHeight, int labelWidth, int labelHeight, int spacing,
                                      int height)
{
    m_sliderWidth = sliderWidth;
    if (auto *box = qobject_cast<QHBoxLayout *>(layout())) {
        box->setSpacing(spacing);
        box->setContentsMargins(0, 0, 0, 0);
    }
    m_slider->setFixedWidth(sliderWidth);
    // The groove is at least 8 high and the slider at least 20: a groove of 12 gives a slider of
    // 20, one of 20 gives 24.
    const int groove = qMax(grooveHeight, 8);
    m_slider->setGrooveHeight(groove);
    m_slider->setFixedHeight(qMax(groove + 4, 20));
    m_slider->update();
    m_valueLabel->setFixedSize(labelWidth, labelHeight);
    m_valueLabel->setStyleSheet(labelStyle(labelHeight < 20 ? 10 : 12));
    m_slider->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    setFixedSize(sliderWidth + labelWidth + spacing, height);
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
}

void WindowSlidingControl::setRange(int minimum, int maximum)
{
    // A value outside the new range is clamped by QSlider and reported through valueChanged; it is
    // not snapped again.
    m_slider->setRange(minimum, maximum);
}

void WindowSlidingControl::setValue(int value)
{
    // This snaps to singleStep while the mouse path uses the CustomSlider's own step, so the two
    // must stay equal; setStep sets both.
    m_slider->setValue(CustomSlider::snapped(value, m_slider->minimum(), m_slider->maximum(), m_slider->singleStep()));
}

void WindowSlidingControl::setStep(int step)
{
    step = qMax(1, step);
    m_slider->setStep(step);
    m_slider->setSingleStep(step);
    m_slider->setPageStep(step);
    // Brings the current value onto the new grid: 47 with step 10 from 0 becomes 50, and listeners
    // are told of the change.
    setValue(m_slider->value());
}

int WindowSlidingControl::value() const
{
    return m_slider->value();
}

void WindowSlidingControl::onValueChanged(int value)
{
    m_valueLabel->setText(QString::number(value));
    emit onValue(value);
}

void WindowSlidingControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}
