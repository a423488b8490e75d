/*
 * Declares a status row whose text size and battery size are fixed at construction. The accessors
 * return child widgets that the row owns, so callers must not delete them or keep them beyond its
 * life.
 */
#pragma once

#include <QWidget>

class BatteryIndicator;
class QLabel;

// The small "2.4G connected" line with its status dot and battery glyph.
class DeviceInfoWidget : public QWidget
{
    Q_OBJECT
public:
    DeviceInfoWidget(QWidget *parent, int textPixelSize, int batterySize);

    void setBatteryLevel(int level);
    BatteryIndicator *battery() const { return m_battery; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QWidget *statusDot() const { return m_statusDot; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *m_statusDot = nullptr;
    QLabel *m_statusLabel = nullptr;
    BatteryIndicator *m_battery = nullptr;
    int m_textPixelSize = 0;
};
