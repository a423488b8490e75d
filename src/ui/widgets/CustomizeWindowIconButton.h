#pragma once

#include <QPushButton>

// A 24x24 window button that paints its own glyph: minimise, maximise or
// restore, close, or the settings gear with an optional red dot.
class CustomizeWindowIconButton : public QPushButton
{
    Q_OBJECT
public:
    enum ButtonType : qint32 { Minimize = 0, Maximize = 1, Close = 2, Setting = 3 };
    Q_ENUM(ButtonType)

    explicit CustomizeWindowIconButton(ButtonType type, QWidget *parent = nullptr, bool badge = false);

    ButtonType type() const { return m_type; }
    void setMaximizedState(bool maximized);
    bool isMaximizedState() const { return m_maximized; }
    void setBadge(bool badge);
    bool hasBadge() const { return m_badge; }
    void setHighlighted(bool on);
    bool isHighlighted() const { return m_hovered; }
    bool isPressedLook() const { return m_pressed; }
    // The glyph's pen colour in the current state.
    QColor glyphColor() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ButtonType m_type;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_badge = false;
    bool m_maximized = false;
};
