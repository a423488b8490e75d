#pragma once

#include <QWidget>

// The vertical hue bar, red at both ends.
class HueBarPicker : public QWidget
{
    Q_OBJECT
public:
    explicit HueBarPicker(QWidget *parent = nullptr);

    int hue() const { return m_hue; }
    // Repaints only when the hue changes.
    void setHue(int hue);
    int markerY() const;

signals:
    void hueSelected(int hue);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void pickAt(double y);

    int m_hue = 0;
};
