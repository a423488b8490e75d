#pragma once

#include <QColor>
#include <QWidget>

// The saturation (left to right) and value (top to bottom) square of one hue.
class SaturationValuePicker : public QWidget
{
    Q_OBJECT
public:
    explicit SaturationValuePicker(QWidget *parent = nullptr);

    int hue() const { return m_hue; }
    double saturation() const { return m_saturation; }
    double value() const { return m_value; }
    // Clamped to 0..359; repaints when it changes.
    void setHue(int hue);
    // Takes hue, saturation and value from the colour; greys get hue 0.
    void setColor(const QColor &color);
    // The centre of the ring in widget pixels.
    QPoint ringCentre() const;

signals:
    void colorSelected(QColor color);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void pickAt(const QPointF &point);

    int m_hue = 0;
    double m_saturation = 1.0;
    double m_value = 1.0;
};
