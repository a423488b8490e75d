/*
 * Keeps a saturation and value square, a hue bar and a grid of swatches on one colour. The square
 * and the swatches report straight to setColor, while a new hue is first stored in the square and
 * combined with its saturation and value. setColor then brings all parts into line and announces
 * the result.
 */
#include "pages/lighting/LightingColorPickerPanel.h"

#include "pages/lighting/ColorSwatchButton.h"
#include "pages/lighting/HueBarPicker.h"
#include "pages/lighting/SaturationValuePicker.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include <cmath>

namespace {

const QColor kSwatches[] = {
    {255, 0, 0},   {255, 102, 0},   {255, 170, 0}, {255, 255, 0}, {255, 255, 68}, {170, 255, 136},
    {0, 255, 0},   {0, 204, 255},   {0, 0, 255},   {136, 0, 255}, {204, 0, 204},  {255, 0, 136},
};

} // namespace

LightingColorPickerPanel::LightingColorPickerPanel(QWidget *parent) : QWidget(parent)
{
    // The row fills this width exactly: 248 + 12 + 24 + 16 + 132 = 432.
    setFixedSize(432, 116);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_square = new SaturationValuePicker(this);
    m_square->setFixedSize(248, 116);
    m_square->setCursor(Qt::CrossCursor);
    m_hueBar = new HueBarPicker(this);
    m_hueBar->setFixedSize(24, 116);
    m_hueBar->setCursor(Qt::PointingHandCursor);
    auto *grid = new QWidget(this);
    grid->setFixedSize(132, 116);
    grid->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(12);
    gridLayout->setVerticalSpacing(10);
    for (int i = 0; i < int(std::size(kSwatches)); ++i) {
        auto *swatch = new ColorSwatchButton(kSwatches[i], grid);
        // Four swatches to a row: index 5 lands in row 1, column 1.
        gridLayout->addWidget(swatch, i / 4, i % 4);
        m_swatches.append(swatch);
        connect(swatch, &ColorSwatchButton::swatchClicked, this, &LightingColorPickerPanel::setColor);
    }
    row->addWidget(m_square);
    row->addSpacing(12);
    row->addWidget(m_hueBar);
    row->addSpacing(16);
    row->addWidget(grid);

    // The starting red is set before the connections below, so building the panel announces
    // nothing.
    m_color = QColor(255, 0, 0);
    m_square->setColor(m_color);
    m_hueBar->setHue(qBound(0, m_square->hue(), 359));
    updateSwatchSelection(m_color);

    connect(m_square, &SaturationValuePicker::colorSelected, this, &LightingColorPickerPanel::setColor);
    connect(m_hueBar, &HueBarPicker::hueSelected, this, [this](int hue) {
        // The square must keep the hue itself, because a grey cannot carry one: at saturation 0
        // each hue gives the same RGB, setColor returns early, and the chosen hue survives here.
        m_square->setHue(qBound(0, hue, 359));
        setColor(QColor::fromHsv(m_square->hue(), int(std::lround(m_square->saturation() * 255)),
                                 int(std::lround(m_square->value() * 255)), 255));
    });
}

void LightingColorPickerPanel::updateSwatchSelection(const QColor &color)
{
    for (ColorSwatchButton *swatch : std::as_const(m_swatches))
        swatch->setSelected(swatch->color() == color);
}

void LightingColorPickerPanel::setColor(QColor color)
{
    // Rebuilding from RGB also matters for the comparison below: QColor's equality includes the
    // colour model, so an HSV colour from the pickers would never equal the stored one.
    color = QColor(qBound(0, color.red(), 255), qBound(0, color.green(), 255), qBound(0, color.blue(), 255), 255);
    updateSwatchSelection(color);
    if (color == m_color)
        return;
    m_color = color;
    m_square->setColor(color);
    m_hueBar->setHue(qBound(0, m_square->hue(), 359));
    emit colorChanged(color);
}
