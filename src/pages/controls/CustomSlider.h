#pragma once

#include <QSlider>

// A horizontal slider that paints its own gradient track, jumps to the
// pressed position and snaps to its step.
class CustomSlider : public QSlider
{
    Q_OBJECT
public:
    explicit CustomSlider(QWidget *parent = nullptr);

    int grooveHeight() const { return m_grooveHeight; }
    void setGrooveHeight(int height);
    int step() const { return m_step; }
    void setStep(int step);

    // `value` snapped to the nearest multiple of `step` above `minimum`
    // (halves round up) and clamped to the range.
    static int snapped(int value, int minimum, int maximum, int step);
    // The snapped value under x.
    int valueAtX(int x) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_grooveHeight = 16;
    int m_step = 1;
};
