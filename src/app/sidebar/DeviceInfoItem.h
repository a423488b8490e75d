/*
 * Declares a card that owns its labels and status line as child widgets and hands out plain
 * pointers to them. Those pointers are valid only as long as the card lives.
 */
#pragma once

#include <QWidget>

class DeviceInfoWidget;
class QLabel;
class QPushButton;

// The device card at the foot of the sidebar: picture, name and the
// connection line with the battery.
class DeviceInfoItem : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceInfoItem(QWidget *parent = nullptr);

    void setDeviceName(const QString &name);
    QString deviceName() const { return m_deviceName; }
    void setDeviceImage(const QString &path);
    QString imagePath() const { return m_imagePath; }
    QLabel *imageLabel() const { return m_imageLabel; }
    QLabel *nameLabel() const { return m_nameLabel; }
    DeviceInfoWidget *deviceInfo() const { return m_deviceInfo; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshName();

    // Shown until setDeviceImage is called; the constructor loads it.
    QString m_imagePath = QStringLiteral(":/images/tessal-red.png");
    QPushButton *m_placeholder = nullptr;
    QLabel *m_imageLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    DeviceInfoWidget *m_deviceInfo = nullptr;
    // Trimmed; empty means that the label shows the fallback name.
    QString m_deviceName;
};
