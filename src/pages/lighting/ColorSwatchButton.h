#pragma once

#include <QColor>
#include <QWidget>

// One of the picker's fixed colours; the selected one wears a white ring.
class ColorSwatchButton : public QWidget
{
    Q_OBJECT
public:
    ColorSwatchButton(const QColor &color, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

signals:
    void swatchClicked(QColor color);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    bool m_selected = false;
};
