#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class ColorDot;

// The theme picture of a headset colour, looked up by its primary colour;
// empty for a colour that has none.
QString themeImageForColor(const QColor &primary);
// The primary colour of a theme picture path; invalid when it is none.
QColor colorForThemeImage(const QString &path);

// The row of five colour swatches of the device home screen.
class ColorSelector : public QWidget
{
    Q_OBJECT
public:
    explicit ColorSelector(QWidget *parent = nullptr);

    bool setCurrentColor(const QColor &color);
    QColor currentColor() const { return m_currentColor; }
    QList<ColorDot *> dots() const { return m_dots; }

signals:
    void colorChanged(const QColor &color);

public slots:
    void onColorDotClicked();

private:
    void select(ColorDot *dot);

    QPointer<ColorDot> m_currentDot;
    QColor m_currentColor;
    QList<ColorDot *> m_dots;
};
