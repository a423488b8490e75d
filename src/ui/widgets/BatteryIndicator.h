#pragma once

#include <QColor>
#include <QWidget>

// The battery glyph of the device status line with its percentage.
class BatteryIndicator : public QWidget
{
    Q_OBJECT
public:
    BatteryIndicator(QWidget *parent, int size);

    int level() const { return m_level; }
    bool isLow() const { return m_low; }
    int glyphSize() const { return m_size; }
    // The owner keeps the level within 0..100 and low = (level <= 20).
    void setState(int level, bool low);
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_level = 20;
    bool m_low = true;
    int m_size = 8;
};
