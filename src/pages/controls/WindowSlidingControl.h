#pragma once

#include <QWidget>

class CustomSlider;
class QLabel;

// A value slider with its value printed beside it.
class WindowSlidingControl : public QWidget
{
    Q_OBJECT
public:
    explicit WindowSlidingControl(QWidget *parent = nullptr);

    void setMetrics(int sliderWidth, int grooveHeight, int labelWidth, int labelHeight, int spacing, int height);
    void setRange(int minimum, int maximum);
    // Snapped to the step and clamped to the range.
    void setValue(int value);
    void setStep(int step);

    int value() const;
    CustomSlider *slider() const { return m_slider; }
    QLabel *valueLabel() const { return m_valueLabel; }

signals:
    // Every change of the slider's value, after the label shows it.
    void onValue(int value);

public slots:
    void onValueChanged(int value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    CustomSlider *m_slider = nullptr;
    QLabel *m_valueLabel = nullptr;
    int m_sliderWidth = 432;
};
