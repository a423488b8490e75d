#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class ColorSwatchButton;
class HueBarPicker;
class SaturationValuePicker;

// The colour picker of the lighting page: square, hue bar and twelve
// swatches, all showing one colour.
class LightingColorPickerPanel : public QWidget
{
    Q_OBJECT
public:
    explicit LightingColorPickerPanel(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // Opaque and clamped; announces only a change.
    void setColor(QColor color);

    SaturationValuePicker *square() const { return m_square; }
    HueBarPicker *hueBar() const { return m_hueBar; }
    QList<ColorSwatchButton *> swatches() const { return m_swatches; }

signals:
    void colorChanged(QColor color);

private:
    void updateSwatchSelection(const QColor &color);

    SaturationValuePicker *m_square = nullptr;
    HueBarPicker *m_hueBar = nullptr;
    QList<ColorSwatchButton *> m_swatches;
    QColor m_color;
};
