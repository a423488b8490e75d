/*
 * Declares a widget that paints its own background and gives access to its labels, which stay
 * owned by the widget tree.
 */
#pragma once

#include "app/titlebar/SharedBackground.h"

#include <QPixmap>
#include <QSize>
#include <QWidget>

class QLabel;

// The screen shown while no usable device is there: computer, receiver and
// headset pictures and the prompt to connect the device.
class CustomBootScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CustomBootScreen(QWidget *parent = nullptr);

    void setBackground(bool enabled, const QPixmap &pixmap, const QSize &designSize);
    bool isBackgroundEnabled() const { return m_background.isEnabled(); }
    QLabel *titleLabel() const { return m_titleLabel; }
    // Built anew at each call, in the left-to-right order of the pictures on screen.
    QList<QLabel *> pictureLabels() const { return {m_computerLabel, m_receiverLabel, m_headsetLabel}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    SharedBackground m_background;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_computerLabel = nullptr;
    QLabel *m_receiverLabel = nullptr;
    QLabel *m_headsetLabel = nullptr;
    // These paths need their values here, in the class, because the constructor body already loads
    // the pictures from them.
    QString m_computerPath = QStringLiteral(":/images/Group computer.png");
    QString m_receiverPath = QStringLiteral(":/images/Group dongle.png");
    QString m_headsetPath = QStringLiteral(":/images/Group earphones.png");
};
