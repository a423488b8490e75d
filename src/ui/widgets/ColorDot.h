#pragma once

#include <QColor>
#include <QWidget>

// One colour swatch: a disc in its primary colour, or a gradient to its
// secondary colour; larger with a white ring when selected.
class ColorDot : public QWidget
{
    Q_OBJECT
public:
    ColorDot(const QColor &primary, const QColor &secondary, QWidget *parent = nullptr);

    QColor primaryColor() const { return m_primary; }
    QColor secondaryColor() const { return m_secondary; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_primary;
    QColor m_secondary;
    bool m_selected = false;
};
