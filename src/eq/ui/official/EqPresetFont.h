#pragma once

#include <QFont>

namespace AudioUi {

// The font of the preset cards and the equalizer tabs.
QFont eqPresetFont(int pixelSize, bool bold);

} // namespace AudioUi
