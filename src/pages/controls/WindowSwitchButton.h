#pragma once

#include <QColor>
#include <QWidget>

class QPropertyAnimation;

// The animated on/off switch of the device pages. setChecked() emits
// toggled() like a click does; pages that mirror system or device state
// block its signals around the call.
class WindowSwitchButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int handlePosition READ handlePosition WRITE setHandlePosition NOTIFY handlePositionChanged)
public:
    static constexpr int kOffPosition = 2;
    static constexpr int kOnPosition = 22;

    explicit WindowSwitchButton(QWidget *parent = nullptr);

    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);
    int cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(int radius);
    int handlePosition() const { return m_handlePosition; }
    void setHandlePosition(int position);
    QPropertyAnimation *animation() const { return m_animation; }

    QSize sizeHint() const override;

signals:
    void toggled(bool checked);
    void handlePositionChanged(int position);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_checked = false;
    int m_handlePosition = kOffPosition;
    QColor m_checkedColor{0xEA, 0x19, 0x39};
    QColor m_uncheckedColor{0x33, 0x34, 0x48};
    QColor m_handleColor{0xFF, 0xFF, 0xFF};
    QPropertyAnimation *m_animation = nullptr;
    int m_cornerRadius = 14;
};
