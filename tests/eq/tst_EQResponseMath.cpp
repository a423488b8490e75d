/*
 * Tests the computed response curve of the equalizer and its clipping to the plot area. Filters
 * are checked against a separate calculation that evaluates the transfer function with complex
 * numbers, and at points where the answer is known in closed form. The curve uses the logarithm of
 * the frequency as x and the summed gain in dB as y, at fixed sample points. Clipping then cuts it
 * into segments inside the plot, of which a limited number is shown. The curve tests build on the
 * grid and on the single filters, so a fault there shows up in them too.
 */
#include "eq/EQResponseMath.h"

#include <QTest>

#include <cmath>
#include <complex>

using namespace EQResponseMath;

namespace {

// Reference written from the filter definitions alone: unnormalised
// cookbook coefficients, H(z) evaluated on the unit circle with complex
// arithmetic, magnitude in dB.
struct Reference
{
    // Index n belongs to the nth power of z^-1. The first denominator entry is not scaled to 1,
    // which makes no difference to the ratio.
    double b[3];
    double a[3];
};

Reference referenceFilter(const QString &type, double f, double q, double gainDb)
{
    // The limits must match those of biquadCoefficients, or the rows above them would differ.
    // 23952 Hz is 0.499 of the sample rate, so the angle stays just below pi.
    f = std::clamp(f, 1.0, 23952.0);
    q = std::clamp(q, 0.1, 5.0);
    const double w0 = 2.0 * M_PI * f / 48000.0;
    const double cw = std::cos(w0), sw = std::sin(w0);
    // Dividing by 40 gives the square root of the amplitude ratio. For 6 dB, A is about 1.4125,
    // and a peak has the gain A squared, about 1.995, which is 6 dB again.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double alpha = sw / (2.0 * q);
    // Here q acts as the shelf slope. With q 5 and 16 dB the term is 2.910 * -0.8 + 2 = -0.328,
    // and without the max its square root would be NaN.
    const double shelfAlpha = sw / 2.0 * std::sqrt(std::max(0.0, (A + 1.0 / A) * (1.0 / q - 1.0) + 2.0));
    const double sq = 2.0 * std::sqrt(A) * shelfAlpha;
    // The pass filters do not use A, so their response is independent of the gain.
    if (type == "Low Pass")
        return {{(1 - cw) / 2, 1 - cw, (1 - cw) / 2}, {1 + alpha, -2 * cw, 1 - alpha}};
    if (type == "High Pass")
        return {{(1 + cw) / 2, -(1 + cw), (1 + cw) / 2}, {1 + alpha, -2 * cw, 1 - alpha}};
    if (type == "Low Shelf")
        return {{A * ((A + 1) - (A - 1) * cw + sq), 2 * A * ((A - 1) - (A + 1) * cw), A * ((A + 1) - (A - 1) * cw - sq)},
                {(A + 1) + (A - 1) * cw + sq, -2 * ((A - 1) + (A + 1) * cw), (A + 1) + (A - 1) * cw - sq}};
    if (type == "High Shelf")
        return {{A * ((A + 1) + (A - 1) * cw + sq), -2 * A * ((A - 1) + (A + 1) * cw), A * ((A + 1) + (A - 1) * cw - sq)},
                {(A + 1) - (A - 1) * cw + sq, 2 * ((A - 1) - (A + 1) * cw), (A + 1) - (A - 1) * cw - sq}};
    // Names that match none of the above, including Peaking itself, end here.
    return {{1 + alpha * A, -2 * cw, 1 - alpha * A}, {1 + alpha / A, -2 * cw, 1 - alpha / A}};
}

// Evaluates numerator and denominator at one point of the unit circle and takes the magnitude of
// their quotient in dB. The negative angle makes zi the inverse of z.
double referenceDb(const Reference &r, double f)
{
    const std::complex<double> zi = std::polar(1.0, -2.0 * M_PI * f / 48000.0); // z^-1
    const std::complex<double> h = (r.b[0] + r.b[1] * zi + r.b[2] * zi * zi) / (r.a[0] + r.a[1] * zi + r.a[2] * zi * zi);
    return 20.0 * std::log10(std::abs(h));
}

// Deep notches are limited by rounding on both sides; compare them only as
// "very deep".
void compareDb(double actual, double expected, const char *where)
{
    // An exact zero gives minus infinity, which passes both comparisons, so a perfect notch is
    // accepted on either side.
    if (expected < -120.0) {
        QVERIFY2(actual < -100.0, where);
        return;
    }
    // The tolerance is relative above 1 dB and absolute below: an expected -40 dB allows 4e-6 dB.
    // A NaN result fails, because a comparison with NaN is false.
    QVERIFY2(std::abs(actual - expected) <= 1e-7 * std::max(1.0, std::abs(expected)),
             qPrintable(QStringLiteral("%1: %2 vs %3").arg(where).arg(actual, 0, 'g', 17).arg(expected, 0, 'g', 17)));
}

// The default band layout with no gain, used where the curve has to be exactly flat.
QList<EQResponseBand> flatDefaults()
{
    QList<EQResponseBand> bands;
    for (double f : {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000})
        bands.append({QStringLiteral("Peaking"), f, 0.7, 0.0});
    return bands;
}

} // namespace

// Qt needs this to carry the type through addColumn and QFETCH. It must stand outside any
// namespace and ahead of the first use.
Q_DECLARE_METATYPE(EQResponseBand)

class TestResponseMath : public QObject
{
    Q_OBJECT
private slots:
    void gridEnds();
    void singleBandMatchesTransferFunction_data();
    void singleBandMatchesTransferFunction();
    void summedBandsMatchTransferFunctions();
    void knownMagnitudes();
    void coefficientLimits();
    void unknownTypesArePeaking();
    void flatDefaultsGiveOneFlatSegment();
    void noBandsNoCurve();
    void clippingOfTheSummedCurve();
    void clipPolyline_data();
    void clipPolyline();
    void segmentSelection();
};

void TestResponseMath::gridEnds()
{
    // The ends are logarithms: log10 of 17.5 is about 1.2430 and log10 of 25000 about 4.3979.
    QCOMPARE(plotMinX(), 1.2430380486862944);
    QCOMPARE(plotMaxX(), 4.3979400086720375);
    QCOMPARE(sampleX(0), plotMinX());
    QCOMPARE(sampleX(kSampleCount - 1), plotMaxX());
    QVERIFY(std::abs(sampleFrequencyHz(0) - 17.5) < 1e-9);
    // Going back from the logarithm magnifies rounding in proportion to the frequency, hence the
    // wider tolerance than at the low end.
    QVERIFY(std::abs(sampleFrequencyHz(kSampleCount - 1) - 25000.0) < 1e-7);
}

void TestResponseMath::singleBandMatchesTransferFunction_data()
{
    QTest::addColumn<EQResponseBand>("band");
    const QStringList types{"Peaking", "Low Pass", "High Pass", "Low Shelf", "High Shelf"};
    for (const QString &t : types) {
        QTest::newRow(qPrintable(t + " boost")) << EQResponseBand{t, 1000.0, 0.7, 6.0};
        QTest::newRow(qPrintable(t + " cut narrow")) << EQResponseBand{t, 125.0, 4.0, -9.5};
        QTest::newRow(qPrintable(t + " wide high")) << EQResponseBand{t, 16000.0, 0.2, 12.0};
        QTest::newRow(qPrintable(t + " low edge")) << EQResponseBand{t, 20.0, 1.41, -12.0};
        // Both values exceed the limits, so library and reference should each compute with 23952
        // Hz and Q 5.
        QTest::newRow(qPrintable(t + " above the limits")) << EQResponseBand{t, 30000.0, 9.0, 3.0};
    }
}

void TestResponseMath::singleBandMatchesTransferFunction()
{
    QFETCH(EQResponseBand, band);
    const QList<QPointF> curve = summedResponse({band});
    QCOMPARE(curve.size(), kSampleCount);
    const Reference ref = referenceFilter(band.type, band.frequencyHz, band.q, band.gainDb);
    const BiquadCoefficients c = biquadCoefficients(band.type, band.frequencyHz, band.q, band.gainDb);
    for (int i = 0; i < kSampleCount; ++i) {
        // The frequency is recovered from the curve's own x, so that the reference is evaluated at
        // the very point that was plotted.
        const double f = std::pow(10.0, curve[i].x());
        QCOMPARE(curve[i].x(), sampleX(i));
        const double expected = referenceDb(ref, f);
        compareDb(curve[i].y(), expected, "summed");
        // The single-frequency function takes another route to the result than the curve, so it is
        // checked against the same expected value.
        compareDb(bandResponseDb(c, f, 48000.0), expected, "bandResponseDb");
    }
}

void TestResponseMath::summedBandsMatchTransferFunctions()
{
    // The bands mix all five types, with boosts and cuts that overlap, so that an error in one is
    // not hidden by a flat sum.
    const QList<EQResponseBand> bands{
        {"Low Shelf", 80, 0.7, 4}, {"Peaking", 250, 2, -3}, {"Peaking", 1000, 1, 2.5},
        {"High Pass", 25, 0.7, 0}, {"High Shelf", 8000, 1.2, -6}, {"Low Pass", 18000, 0.9, 0},
    };
    const QList<QPointF> curve = summedResponse(bands);
    QCOMPARE(curve.size(), kSampleCount);
    for (int i = 0; i < kSampleCount; ++i) {
        const double f = std::pow(10.0, curve[i].x());
        // Filters in series multiply their magnitudes, which in dB is a sum, so the expected value
        // starts at 0.
        double expected = 0;
        for (const EQResponseBand &b : bands)
            expected += referenceDb(referenceFilter(b.type, b.frequencyHz, b.q, b.gainDb), f);
        compareDb(curve[i].y(), expected, "sum");
    }
}

void TestResponseMath::knownMagnitudes()
{
    // Closed forms: a peak reaches its gain at its centre, a low pass has
    // |H| = Q at its corner, shelves reach their gain at the far end.
    auto db = [](const QString &type, double f0, double q, double g, double at) {
        return bandResponseDb(biquadCoefficients(type, f0, q, g), at, 48000.0);
    };
    QVERIFY(std::abs(db("Peaking", 1000, 0.7, 6, 1000) - 6.0) < 1e-9);
    QVERIFY(std::abs(db("Peaking", 3000, 3, -9, 3000) + 9.0) < 1e-9);
    // Q 2 gives 20 * log10(2), about 6.02 dB, at the corner; Q 0.5 in the next line gives the same
    // amount below 0.
    QVERIFY(std::abs(db("Low Pass", 1000, 2, 0, 1000) - 20 * std::log10(2.0)) < 1e-9);
    QVERIFY(std::abs(db("High Pass", 1000, 0.5, 0, 1000) - 20 * std::log10(0.5)) < 1e-9);
    // 1e-3 Hz is practically DC, where a low shelf has its full gain. At 24000 Hz, half the sample
    // rate, z is -1 and the low shelf has no effect left.
    QVERIFY(std::abs(db("Low Shelf", 200, 1, 8, 1e-3) - 8.0) < 1e-6);
    QVERIFY(std::abs(db("Low Shelf", 200, 1, 8, 24000) - 0.0) < 1e-6);
    QVERIFY(std::abs(db("High Shelf", 4000, 1, -5, 24000) + 5.0) < 1e-6);
    QVERIFY(std::abs(db("High Shelf", 4000, 1, -5, 1e-3)) < 1e-6);
}

void TestResponseMath::coefficientLimits()
{
    // Exact comparison is justified because both calls should run the same arithmetic once their
    // inputs are clamped to the same value.
    auto same = [](const BiquadCoefficients &a, const BiquadCoefficients &b) {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    };
    QVERIFY(same(biquadCoefficients("Peaking", 500, 8, 6), biquadCoefficients("Peaking", 500, 5, 6)));
    // Q is limited to 0.1 to 5 and the frequency to 1 to 23952 Hz, so each pair here holds one
    // value outside and the limit it is moved to.
    QVERIFY(same(biquadCoefficients("Peaking", 500, 0.05, 6), biquadCoefficients("Peaking", 500, 0.1, 6)));
    QVERIFY(same(biquadCoefficients("High Shelf", 30000, 1, 6), biquadCoefficients("High Shelf", 23952, 1, 6)));
    QVERIFY(same(biquadCoefficients("Low Pass", 0, 1, 6), biquadCoefficients("Low Pass", 1, 1, 6)));
    // Pass filters ignore the gain.
    QVERIFY(same(biquadCoefficients("Low Pass", 800, 1, 12), biquadCoefficients("Low Pass", 800, 1, -7)));
    QVERIFY(same(biquadCoefficients("High Pass", 800, 1, 12), biquadCoefficients("High Pass", 800, 1, 0)));
    const BiquadCoefficients identity;
    QCOMPARE(identity.b0, 1.0);
    QCOMPARE(identity.a1 + identity.a2 + identity.b1 + identity.b2, 0.0);
}

void TestResponseMath::unknownTypesArePeaking()
{
    const BiquadCoefficients peak = biquadCoefficients("Peaking", 700, 1.3, 5);
    // Names have to match exactly, including case and blanks, so callers must pass the display
    // spelling. EQPresetDocument is more lenient and can supply it.
    for (const char *name : {"LowShelf", "low shelf", " Low Shelf", "", "Notch"}) {
        const BiquadCoefficients c = biquadCoefficients(QString::fromLatin1(name), 700, 1.3, 5);
        QVERIFY2(c.b0 == peak.b0 && c.b2 == peak.b2 && c.a2 == peak.a2, name);
    }
}

void TestResponseMath::flatDefaultsGiveOneFlatSegment()
{
    // With a gain of 0, A is 1 and each peak has equal numerator and denominator. The sum must
    // therefore be exactly 0, as QCOMPARE against 0.0 leaves no useful tolerance.
    const QList<QPointF> curve = summedResponse(flatDefaults());
    for (const QPointF &p : curve)
        QCOMPARE(p.y(), 0.0);
    const QList<QList<QPointF>> segments = clippedResponse(flatDefaults());
    QCOMPARE(segments.size(), 1);
    // Nothing is cut, so the segment keeps every sample and reaches from one end of the plot to
    // the other.
    QCOMPARE(segments[0].size(), kSampleCount);
    QCOMPARE(segments[0].first().x(), plotMinX());
    QCOMPARE(segments[0].last().x(), plotMaxX());
}

void TestResponseMath::noBandsNoCurve()
{
    // No bands means no curve at all, in contrast to flat bands, which draw a line at 0 dB.
    QVERIFY(summedResponse({}).isEmpty());
    QVERIFY(clippedResponse({}).isEmpty());
    // Without segments there is no valid index, so callers must check for -1 before using the
    // result.
    QCOMPARE(longestSegmentIndex({}), -1);
}

void TestResponseMath::clippingOfTheSummedCurve()
{
    // Two +12 dB peaks at one frequency pass +14 dB around it: one segment
    // before the cut, one after, each ending on the top edge.
    const QList<EQResponseBand> loud{{"Peaking", 1000, 1, 12}, {"Peaking", 1000, 1, 12}};
    const QList<QList<QPointF>> segments = clippedResponse(loud);
    QCOMPARE(segments.size(), 2);
    QVERIFY(std::abs(segments[0].last().y() - kPlotMaxDb) < 1e-9);
    QVERIFY(std::abs(segments[1].first().y() - kPlotMaxDb) < 1e-9);
    // The x value 3 is log10(1000), the centre of both peaks, so the gap in the curve has to
    // surround it.
    QVERIFY(segments[0].last().x() < 3.0 && segments[1].first().x() > 3.0);
    for (const auto &s : segments)
        for (const QPointF &p : s)
            QVERIFY(p.y() <= kPlotMaxDb + 1e-12 && p.y() >= kPlotMinDb - 1e-12);

    // Wholly outside the box: nothing is drawn.
    const QList<EQResponseBand> below{{"Low Pass", 0, 0.7, 0}};
    // The corner is raised from 0 to 1 Hz. At 17.5 Hz, the left end of the plot, the curve is
    // already about 50 dB down, far below the lower edge.
    QVERIFY(clippedResponse(below).isEmpty());
}

// The rows are meant for the box used by the test below, x from -1 to 3 and y from -14 to 14.
void TestResponseMath::clipPolyline_data()
{
    using Line = QList<QPointF>;
    QTest::addColumn<Line>("input");
    QTest::addColumn<QList<Line>>("expected");

    QTest::newRow("inside") << Line{{0, 0}, {1, 1}, {2, 0}} << QList<Line>{{{0, 0}, {1, 1}, {2, 0}}};
    QTest::newRow("one point") << Line{{0, 0}} << QList<Line>{};
    // The line climbs 20 per unit of x, so it meets 14 at 0.7. On the way down it has dropped by 6
    // after 0.3 more, at 1.3.
    QTest::newRow("crosses the top and returns")
        << Line{{0, 0}, {1, 20}, {2, 0}} << QList<Line>{{{0, 0}, {0.7, 14}}, {{1.3, 14}, {2, 0}}};
    // Only the single point at x 1 lies on the edge, and a piece without length is not drawn.
    QTest::newRow("touches the top from outside") << Line{{0, 20}, {1, 14}, {2, 20}} << QList<Line>{};
    QTest::newRow("parallel outside") << Line{{0, 15}, {2, 15}} << QList<Line>{};
    // The edges belong to the box, so a line running along one is kept whole.
    QTest::newRow("parallel on the edge") << Line{{0, 14}, {2, 14}} << QList<Line>{{{0, 14}, {2, 14}}};
    QTest::newRow("enters from the left") << Line{{-2, 0}, {2, 0}} << QList<Line>{{{-1, 0}, {2, 0}}};
    // The slope is 6: from -2 to -1 the line rises from -16 to -10, and it reaches 14 at x 3,
    // where two edges meet.
    QTest::newRow("diagonal in by the left, out by the corner")
        << Line{{-2, -16}, {4, 20}} << QList<Line>{{{-1, -10}, {3, 14}}};
    // One straight piece is cut at both ends: 6 / 40 gives 0.15 and 34 / 40 gives 0.85.
    QTest::newRow("diagonal in by the bottom, out by the top")
        << Line{{0, -20}, {1, 20}} << QList<Line>{{{0.15, -14}, {0.85, 14}}};
    QTest::newRow("zero-length piece dropped") << Line{{0, 0}, {0, 0}, {1, 0}} << QList<Line>{{{0, 0}, {1, 0}}};
}

void TestResponseMath::clipPolyline()
{
    using Line = QList<QPointF>;
    QFETCH(Line, input);
    QFETCH(QList<Line>, expected);
    QList<Line> out{{{9, 9}, {9, 9}}}; // cleared first
    // The namespace is needed because the test method of the same name would otherwise be found
    // first.
    EQResponseMath::clipPolyline(input, -1, 3, -14, 14, out);
    // The sizes are compared before indexing, so a wrong number of segments fails here and does
    // not read past the end.
    QCOMPARE(out.size(), expected.size());
    for (int s = 0; s < out.size(); ++s) {
        QCOMPARE(out[s].size(), expected[s].size());
        for (int i = 0; i < out[s].size(); ++i) {
            QVERIFY(std::abs(out[s][i].x() - expected[s][i].x()) < 1e-9);
            QVERIFY(std::abs(out[s][i].y() - expected[s][i].y()) < 1e-9);
        }
    }
}

void TestResponseMath::segmentSelection()
{
    // A zig-zag across the top edge cuts the line into many pieces.
    QList<QPointF> zigzag;
    // Odd points lie above the edge. The first point gives one piece and each of the 11 later even
    // points gives another, 12 in all.
    for (int i = 0; i < 24; ++i)
        zigzag.append(QPointF(i, i % 2 ? 20 : 0));
    QList<QList<QPointF>> segments;
    EQResponseMath::clipPolyline(zigzag, 0, 30, -14, 14, segments);
    QCOMPARE(segments.size(), 12);
    int total = 0;
    // The total counts all segments, even those left out of the returned list, so a caller can
    // tell how many are not shown.
    const QList<QList<QPointF>> shown = shownSegments(segments, &total);
    QCOMPARE(total, 12);
    QCOMPARE(shown.size(), kMaxShownSegments);
    QCOMPARE(shown.first(), segments.first());
    // Segment 7 being the last one shown means that the first eight are kept, in their order.
    QCOMPARE(shown.last(), segments[7]);

    // The second and third segments tie, and the earlier one wins. The next line checks the same
    // for a tie that includes the first segment.
    QCOMPARE(longestSegmentIndex({{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}, {4, 0}}, {{5, 0}, {6, 0}, {7, 0}}}), 1);
    QCOMPARE(longestSegmentIndex({{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}}), 0);
}

QTEST_GUILESS_MAIN(TestResponseMath)
#include "tst_EQResponseMath.moc"
