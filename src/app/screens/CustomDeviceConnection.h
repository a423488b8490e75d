/*
 * Keeps the home screen's device state (connection flag, headset name, picture path and
 * background) in one widget and gives read access to its child widgets and name timer. State
 * enters through the setters, and backgroundClicked is the one signal out. The name wait and the
 * two picture animations outlast a single call, so a change to one setter has to allow for a wait
 * or an animation that is still running.
 */
#pragma once

#include "app/titlebar/SharedBackground.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class ColorSelector;
class CustomClickableLabel;
class DeviceInfoWidget;
class QLabel;
class QPropertyAnimation;
class QStackedWidget;
class QTimer;

// The device home screen: while the headset is linked, its picture, name,
// connection line and battery; otherwise a hint about sleep mode and the
// receiver. Clicking the picture of a linked headset asks for its pages.
class CustomDeviceConnection : public QWidget
{
    Q_OBJECT
public:
    // Public and constexpr, so code outside the class can use the same wait instead of repeating
    // 800.
    static constexpr int kNameWaitMs = 800;

    explicit CustomDeviceConnection(QWidget *parent = nullptr);

    void setConnected(bool connected);
    bool isConnected() const { return m_connected; }
    void setHeadsetName(const QString &name);
    QString headsetName() const { return m_headsetName; }
    bool isWaitingForName() const { return m_waitingForName; }
    void setBatteryLevel(int level);
    void setDeviceImage(const QString &path);
    QString devicePicturePath() const { return m_picturePath; }
    void setBackground(bool enabled, const QPixmap &pixmap, const QSize &designSize);
    bool isBackgroundEnabled() const { return m_background.isEnabled(); }

    void enlargeDeviceImage();
    void restoreDeviceImage();

    ColorSelector *colorSelector() const { return m_colorSelector; }
    CustomClickableLabel *pictureLabel() const { return m_pictureLabel; }
    QStackedWidget *innerStack() const { return m_innerStack; }
    QLabel *hintLabel() const { return m_hintLabel; }
    QLabel *nameLabel() const { return m_nameLabel; }
    DeviceInfoWidget *deviceInfo() const { return m_deviceInfo; }
    QTimer *nameWaitTimer() const { return m_nameWaitTimer; }
    QRect restingGeometry() const { return m_restingGeometry; }

signals:
    void backgroundClicked();

public slots:
    void onNameWaitTimeout();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshNameLabel();
    QString hintText() const;

    ColorSelector *m_colorSelector = nullptr;
    CustomClickableLabel *m_pictureLabel = nullptr;
    QStackedWidget *m_innerStack = nullptr;
    QLabel *m_hintLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    DeviceInfoWidget *m_deviceInfo = nullptr;
    bool m_connected = false;
    // The leading colon marks a Qt resource path, so devicePicturePath() has a value even before
    // setDeviceImage is called.
    QString m_picturePath = QStringLiteral(":/images/tessal-red.png");
    QString m_headsetName;
    bool m_waitingForName = false;
    QTimer *m_nameWaitTimer = nullptr;
    QPixmap m_picture;
    // A QPointer turns null by itself when its animation is deleted, so test it before each use; a
    // raw pointer would dangle there.
    QPointer<QPropertyAnimation> m_enlargeAnimation;
    QPointer<QPropertyAnimation> m_restoreAnimation;
    QRect m_restingGeometry;
    SharedBackground m_background;
};
