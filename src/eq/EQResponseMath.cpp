/*
 * Computes the dB curve of a set of equalizer bands and cuts it to the pieces inside the plot.
 * summedResponse turns each band into biquad coefficients, evaluates them on a fixed grid and adds
 * the dB values, which equals running the filters in series. clippedResponse passes that curve
 * through clipPolyline, and shownSegments and longestSegmentIndex select from such pieces. The x
 * coordinates are log10 of the frequency, not hertz. The grid, built on first use, is the only
 * state kept between calls.
 */
#include "eq/EQResponseMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace EQResponseMath {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Keeps responseDb from dividing by zero or taking the logarithm of zero; a fully cancelled
// response reads as -400 dB.
constexpr double kGuard = 1e-40;
constexpr double kEdgeTolerance = 1e-12;
// Compared with squared distances, so points less than 1e-8 apart count as one.
constexpr double kCoincidence = 1e-16;

// cos/sin of w and 2w for one frequency: four calls, shared by every band.
struct Phase
{
    double cw, sw, c2w, s2w;
};

Phase phaseAt(double frequencyHz, double sampleRateHz)
{
    const double w = frequencyHz * kTwoPi / sampleRateHz;
    return {std::cos(w), std::sin(w), std::cos(2.0 * w), std::sin(2.0 * w)};
}

// Takes the real and imaginary parts of numerator and denominator on the unit circle, with a0 as
// 1. The sums of squares are already squared magnitudes, hence the factor 10 and not 20. The
// identity filter gives 1/1, or 0 dB.
double responseDb(const BiquadCoefficients &c, const Phase &p)
{
    const double nr = c.b0 + c.b1 * p.cw + c.b2 * p.c2w;
    const double ni = -(c.b1 * p.sw + c.b2 * p.s2w);
    const double dr = 1.0 + c.a1 * p.cw + c.a2 * p.c2w;
    const double di = -(c.a1 * p.sw + c.a2 * p.s2w);
    return 10.0 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di + kGuard) + kGuard);
}

// The grid never changes, so its phases are computed once per process.
struct Grid
{
    std::array<double, kSampleCount> x;
    std::array<Phase, kSampleCount> phase;
};

const Grid &grid()
{
    // A local static is initialised once even if several threads arrive together.
    static const Grid g = [] {
        Grid out;
        for (int i = 0; i < kSampleCount; ++i) {
            out.x[i] = sampleX(i);
            out.phase[i] = phaseAt(sampleFrequencyHz(i), kSampleRateHz);
        }
        return out;
    }();
    return g;
}

double squaredDistance(const QPointF &a, const QPointF &b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

// One Liang-Barsky edge test; false when the piece lies wholly outside.
bool clipEdge(double p, double q, double &t0, double &t1)
{
    // With p near zero the piece runs parallel to the edge, so its start alone decides: q is how
    // far inside it lies.
    if (std::abs(p) <= kEdgeTolerance)
        return q >= 0.0;
    const double r = q / p;
    // Negative p means entering and can only raise t0; positive p means leaving and can only lower
    // t1. From x 0 to 10 with xMin 2, p is -10 and q is -2, so t0 becomes 0.2, the point x = 2.
    if (p < 0.0) {
        if (r > t1)
            return false;
        t0 = std::max(t0, r);
    } else {
        if (r < t0)
            return false;
        t1 = std::min(t1, r);
    }
    return true;
}

} // namespace

double plotMinX()
{
    return std::log10(kMinSampleFrequencyHz);
}

double plotMaxX()
{
    return std::log10(kMaxSampleFrequencyHz);
}

double sampleX(int i)
{
    const double lo = plotMinX();
    // Dividing by the count minus one puts the first sample on the left edge of the plot and the
    // last on the right edge.
    return lo + (double(i) / double(kSampleCount - 1)) * (plotMaxX() - lo);
}

double sampleFrequencyHz(int i)
{
    return std::pow(10.0, sampleX(i));
}

BiquadCoefficients biquadCoefficients(const QString &type, double frequencyHz, double q, double gainDb)
{
    BiquadCoefficients out;
    const double f = std::max(std::min(frequencyHz, kMaxFilterFrequencyHz), kMinFilterFrequencyHz);
    // Q is a divisor below, so kMinFilterQ has to stay above 0.
    const double qq = std::max(std::min(q, kMaxFilterQ), kMinFilterQ);
    const double w0 = f * kTwoPi / kSampleRateHz;
    const double c = std::cos(w0);
    const double s = std::sin(w0);

    double b0, b1, b2, a0, a1, a2;
    if (type == QLatin1String("Low Pass") || type == QLatin1String("High Pass")) {
        // The two pass filters ignore gainDb.
        const double alpha = s / (2.0 * qq);
        const bool low = type == QLatin1String("Low Pass");
        b0 = low ? (1.0 - c) / 2.0 : (1.0 + c) / 2.0;
        b1 = low ? 1.0 - c : -(1.0 + c);
        b2 = b0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
    } else if (type == QLatin1String("Low Shelf") || type == QLatin1String("High Shelf")) {
        // Q acts as the shelf slope S.
        const double A = std::pow(10.0, gainDb / 40.0);
        // At Q 1 the first product vanishes and the root is that of 2. A larger Q makes the
        // product negative, and the max keeps the root real once it drops below -2.
        const double alphaS = (s / 2.0) * std::sqrt(std::max(0.0, (A + 1.0 / A) * (1.0 / qq - 1.0) + 2.0));
        const double k = 2.0 * std::sqrt(A) * alphaS;
        if (type == QLatin1String("Low Shelf")) {
            b0 = A * ((A + 1) - (A - 1) * c + k);
            b1 = 2 * A * ((A - 1) - (A + 1) * c);
            b2 = A * ((A + 1) - (A - 1) * c - k);
            a0 = (A + 1) + (A - 1) * c + k;
            a1 = -2 * ((A - 1) + (A + 1) * c);
            a2 = (A + 1) + (A - 1) * c - k;
        } else {
            b0 = A * ((A + 1) + (A - 1) * c + k);
            b1 = -2 * A * ((A - 1) + (A + 1) * c);
            b2 = A * ((A + 1) + (A - 1) * c - k);
            a0 = (A + 1) - (A - 1) * c + k;
            a1 = 2 * ((A - 1) - (A + 1) * c);
            a2 = (A + 1) - (A - 1) * c - k;
        }
    } else {
        // "Peaking" and every name that is not one of the five.
        const double alpha = s / (2.0 * qq);
        // A is the square root of the linear gain, hence 40 and not 20: +12 dB gives A of about 2
        // and a gain of A squared, about 4, at the centre. At 0 dB A is 1, numerator and
        // denominator match and the band adds nothing.
        const double A = std::pow(10.0, gainDb / 40.0);
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * c;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha / A;
    }
    // Dividing by a0 gives the normalised form that responseDb relies on.
    out.b0 = b0 / a0;
    out.b1 = b1 / a0;
    out.b2 = b2 / a0;
    out.a1 = a1 / a0;
    out.a2 = a2 / a0;
    return out;
}

double bandResponseDb(const BiquadCoefficients &c, double frequencyHz, double sampleRateHz)
{
    return responseDb(c, phaseAt(frequencyHz, sampleRateHz));
}

void clipPolyline(const QList<QPointF> &polyline, double xMin, double xMax, double yMin, double yMax,
                  QList<QList<QPointF>> &segments)
{
    segments.clear();
    if (polyline.size() < 2)
        return;

    QList<QPointF> current;
    // Each piece is clipped on its own, then joined to the running segment if it starts where that
    // one ended. A curve that leaves the box and comes back elsewhere therefore starts a new
    // segment.
    for (qsizetype i = 0; i + 1 < polyline.size(); ++i) {
        const QPointF p0 = polyline[i];
        const QPointF p1 = polyline[i + 1];
        const double dx = p1.x() - p0.x();
        const double dy = p1.y() - p0.y();
        double t0 = 0.0;
        double t1 = 1.0;
        if (!clipEdge(-dx, p0.x() - xMin, t0, t1) || !clipEdge(dx, xMax - p0.x(), t0, t1)
            || !clipEdge(-dy, p0.y() - yMin, t0, t1) || !clipEdge(dy, yMax - p0.y(), t0, t1))
            continue;
        if (t0 > t1)
            continue;
        const QPointF a(p0.x() + t0 * dx, p0.y() + t0 * dy);
        const QPointF b(p0.x() + t1 * dx, p0.y() + t1 * dy);
        // A piece that only touches the box shrinks to a point and is dropped.
        if (squaredDistance(a, b) < kCoincidence)
            continue;
        if (current.isEmpty()) {
            current = {a, b};
        } else if (squaredDistance(current.last(), a) < kCoincidence) {
            current.append(b);
        } else {
            if (current.size() > 1)
                segments.append(current);
            current = {a, b};
        }
    }
    // The loop stores a segment only when the next one starts, so the last is still pending here.
    if (current.size() >= 2)
        segments.append(current);
}

QList<QPointF> summedResponse(const QList<EQResponseBand> &bands)
{
    QList<QPointF> out;
    // No bands means no curve, not a flat line at 0 dB.
    if (bands.isEmpty())
        return out;

    // Coefficients do not depend on the sample, so they are worked out once per band, ahead of the
    // grid loop.
    QList<BiquadCoefficients> coefficients;
    coefficients.reserve(bands.size());
    for (const EQResponseBand &b : bands)
        coefficients.append(biquadCoefficients(b.type, b.frequencyHz, b.q, b.gainDb));

    const Grid &g = grid();
    out.reserve(kSampleCount);
    for (int i = 0; i < kSampleCount; ++i) {
        double sum = 0.0;
        for (const BiquadCoefficients &c : coefficients)
            sum += responseDb(c, g.phase[i]);
        out.append(QPointF(g.x[i], sum));
    }
    return out;
}

QList<QList<QPointF>> clippedResponse(const QList<EQResponseBand> &bands)
{
    QList<QList<QPointF>> segments;
    clipPolyline(summedResponse(bands), plotMinX(), plotMaxX(), kPlotMinDb, kPlotMaxDb, segments);
    return segments;
}

// total receives the count before the cut, so a caller can tell that pieces were left out.
QList<QList<QPointF>> shownSegments(const QList<QList<QPointF>> &segments, int *total)
{
    if (total)
        *total = int(segments.size());
    return segments.mid(0, kMaxShownSegments);
}

// Length means the number of points, not the distance covered. The first of equals wins, and an
// empty list gives -1.
int longestSegmentIndex(const QList<QList<QPointF>> &segments)
{
    int best = -1;
    for (int i = 0; i < segments.size(); ++i) {
        if (best < 0 || segments[i].size() > segments[best].size())
            best = i;
    }
    return best;
}

} // namespace EQResponseMath
