#pragma once

#include "eq/BiquadCoefficients.h"
#include "eq/EQResponseBand.h"

#include <QList>
#include <QPointF>
#include <QString>

// Biquad responses of the curve editor's points at 48 kHz, sampled on a
// logarithmic grid and clipped to the plot box. Curve points are
// (log10 of the frequency in Hz, dB).
namespace EQResponseMath {

inline constexpr double kSampleRateHz = 48000.0;
inline constexpr double kMinFilterFrequencyHz = 1.0;
inline constexpr double kMaxFilterFrequencyHz = 23952.0;
inline constexpr double kMinFilterQ = 0.1;
inline constexpr double kMaxFilterQ = 5.0;
inline constexpr int kSampleCount = 1024;
inline constexpr double kMinSampleFrequencyHz = 17.5;
inline constexpr double kMaxSampleFrequencyHz = 25000.0;
inline constexpr double kPlotMinDb = -14.0;
inline constexpr double kPlotMaxDb = 14.0;
inline constexpr int kMaxShownSegments = 8;

// log10 of the grid's first and last frequency: the plot box's x range.
double plotMinX();
double plotMaxX();

BiquadCoefficients biquadCoefficients(const QString &type, double frequencyHz, double q, double gainDb);
double bandResponseDb(const BiquadCoefficients &c, double frequencyHz, double sampleRateHz);

// Liang-Barsky clipping of every piece, joined into the visible polylines.
void clipPolyline(const QList<QPointF> &polyline, double xMin, double xMax, double yMin, double yMax,
                  QList<QList<QPointF>> &segments);

// Sample i of the grid: x = log10(frequency).
double sampleX(int i);
double sampleFrequencyHz(int i);

// The summed response of all bands over the grid, unclipped; empty for no bands.
QList<QPointF> summedResponse(const QList<EQResponseBand> &bands);

// summedResponse clipped to the plot box.
QList<QList<QPointF>> clippedResponse(const QList<EQResponseBand> &bands);

// The first kMaxShownSegments segments; `total` receives the count before
// the cut, so the caller can say how many were dropped.
QList<QList<QPointF>> shownSegments(const QList<QList<QPointF>> &segments, int *total = nullptr);

// The segment with the most points, the first on a tie; -1 for none. The
// single-band curve is filled under it.
int longestSegmentIndex(const QList<QList<QPointF>> &segments);

} // namespace EQResponseMath
