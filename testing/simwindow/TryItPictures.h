#pragma once

// Pictures of the try-it data set, drawn here pixel by pixel and written by
// the stand-in's own PNG writer, so the program shows pictures of its own
// and no file has to be shipped for them.

#include <QByteArray>
#include <QList>

namespace TryItPictures {

// A preset's picture: the model's colour fading to dark, with the preset's
// curve (band gains in dB, low to high) drawn across it.
QByteArray presetPicture(int width, int height, quint32 rgb, const QList<double> &gains);
// One step of a usage guide: a panel in the model's colour, `step` dots in
// its corner and a headset whose cups light up from the step on.
QByteArray guidePicture(int width, int height, quint32 rgb, int step);

} // namespace TryItPictures
