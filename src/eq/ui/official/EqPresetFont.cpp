/*
 * Builds a font from the families uiFontFamilies() returns, sized in pixels and either bold or
 * normal.
 */
#include "eq/ui/official/EqPresetFont.h"

#include "app/widgets/PaintHelpers.h"

namespace AudioUi {

QFont eqPresetFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies(uiFontFamilies());
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

} // namespace AudioUi
