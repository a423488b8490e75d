#pragma once

#include <QLabel>

// A label that counts a click only when the left button was pressed on it
// and released inside it, and reports the pointer entering and leaving.
class CustomClickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CustomClickableLabel(QWidget *parent = nullptr, bool clickable = true, Qt::WindowFlags flags = {});

    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }
    bool isPressed() const { return m_pressed; }

signals:
    void clicked();
    void hovered(bool inside);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_clickable = true;
    bool m_pressed = false;
};
