/*
 * Paints small pictures into an RGB canvas and hands them to the PNG encoder. Both public
 * functions work from back to front: background first, then shapes that overwrite it, so the order
 * of the drawing steps decides what stays visible. Sizes derive from the picture's height and
 * width, so the layout scales with them.
 */
#include "TryItPictures.h"

#include "standin/PngWriter.h"

#include <QtMath>

#include <algorithm>

namespace TryItPictures {

namespace {

struct Rgb
{
    int r = 0, g = 0, b = 0;

    static Rgb of(quint32 rgb) { return {int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)}; }
    Rgb mixed(const Rgb &o, double t) const
    {
        // A t of 0 keeps this colour and 1 gives the other; fractions are cut off. From 20 towards
        // 255 at 0.4 gives 114.
        return {int(r + (o.r - r) * t), int(g + (o.g - g) * t), int(b + (o.b - b) * t)};
    }
};

const Rgb kNight{20, 21, 35};
const Rgb kWhite{255, 255, 255};

// An RGB canvas that writes itself out as PNG scanlines.
class Canvas
{
public:
    Canvas(int width, int height) : m_w(width), m_h(height), m_pixels(qsizetype(width) * height) {}

    int width() const { return m_w; }
    int height() const { return m_h; }
    void set(int x, int y, const Rgb &c)
    {
        // Points outside are dropped, which lets shapes run over the edge without clipping of
        // their own.
        if (x >= 0 && y >= 0 && x < m_w && y < m_h)
            m_pixels[qsizetype(y) * m_w + x] = c;
    }
    void disc(double cx, double cy, double radius, const Rgb &c)
    {
        // Distances are measured from pixel centres, hence the 0.5; the box is one pixel larger at
        // the far side so that rounding down loses none.
        for (int y = int(cy - radius); y <= int(cy + radius) + 1; ++y)
            for (int x = int(cx - radius); x <= int(cx + radius) + 1; ++x)
                if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= radius * radius)
                    set(x, y, c);
    }
    QByteArray png() const
    {
        QByteArray raw;
        // Each row is one filter byte plus three bytes per pixel, so a width of 4 takes 13 bytes.
        raw.reserve(qsizetype(m_h) * (1 + 3 * m_w));
        for (int y = 0; y < m_h; ++y) {
            raw.append('\0'); // filter: none
            for (int x = 0; x < m_w; ++x) {
                const Rgb &c = m_pixels[qsizetype(y) * m_w + x];
                raw.append(char(c.r));
                raw.append(char(c.g));
                raw.append(char(c.b));
            }
        }
        return Standin::encodeRgbPng(m_w, m_h, raw);
    }

private:
    int m_w;
    int m_h;
    QList<Rgb> m_pixels;
};

// The gain at `t` (0 .. bands - 1), eased between neighbouring bands.
double gainAt(const QList<double> &gains, double t)
{
    if (gains.isEmpty())
        return 0.0;
    const int i = std::clamp(int(t), 0, int(gains.size()) - 1);
    // At the last band both indices are equal, so the result is that band's gain and nothing is
    // read past the end.
    const int j = std::min(i + 1, int(gains.size()) - 1);
    // The cosine makes the curve level at each band. Between gains 0 and 6, t = 0.5 gives 3, but t
    // = 0.25 gives about 0.9 instead of 1.5.
    const double f = (1.0 - std::cos((t - i) * M_PI)) / 2.0;
    return gains[i] + (gains[j] - gains[i]) * f;
}

} // namespace

QByteArray presetPicture(int width, int height, quint32 rgb, const QList<double> &gains)
{
    Canvas canvas(width, height);
    const Rgb colour = Rgb::of(rgb);
    const double mid = height * 0.55;
    const double perDb = height * 0.035;
    QList<double> curve(width);
    // The columns spread over the bands from first to last, and a width of 1 does not divide by
    // zero. Rows count downwards, so gain is subtracted: at height 200, 0 dB lies at row 110 and
    // +6 dB at 68, with 7 rows per dB.
    for (int x = 0; x < width; ++x)
        curve[x] = mid - gainAt(gains, double(x) / std::max(1, width - 1) * (gains.size() - 1)) * perDb;
    for (int y = 0; y < height; ++y) {
        const Rgb row = colour.mixed(kNight, 0.25 + 0.65 * y / double(height));
        // Rows below the curve are pulled towards the model's colour and those above towards the
        // dark, so the curve bounds a brighter area.
        for (int x = 0; x < width; ++x)
            canvas.set(x, y, y > curve[x] ? row.mixed(colour, 0.35) : row.mixed(kNight, 0.5));
    }
    for (int x = 0; x < width; x += 2)
        canvas.set(x, int(mid), colour.mixed(kWhite, 0.4)); // the 0 dB line
    // Drawn last to cover the 0 dB line; overlapping discs, one per column, make a stroke at least
    // 2 pixels in radius.
    for (int x = 0; x < width; ++x)
        canvas.disc(x, curve[x], std::max(2.0, height / 90.0), kWhite);
    return canvas.png();
}

QByteArray guidePicture(int width, int height, quint32 rgb, int step)
{
    Canvas canvas(width, height);
    const Rgb colour = Rgb::of(rgb);
    const int frame = std::max(2, height / 50); // keeps the steps apart on the page
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool edge = x < frame || y < frame || x >= width - frame || y >= height - frame;
            canvas.set(x, y, edge ? kNight : kNight.mixed(colour, 0.15 + 0.25 * x / double(width)));
        }
    // A twelfth of the height is the unit for the shapes. Step 3 gives three dots, centred 1.2,
    // 2.5 and 3.8 units from the left.
    const double unit = height / 12.0;
    for (int i = 0; i < step; ++i)
        canvas.disc(unit * (1.2 + 1.3 * i), unit * 1.2, unit * 0.45, kWhite);

    // The headset: a band over two cups, centred.
    const double cx = width / 2.0, cy = height * 0.58, outer = height * 0.32, inner = outer - unit * 0.7;
    const Rgb band = colour.mixed(kWhite, 0.2);
    // Stopping at the centre row leaves the upper half of the ring, which is the headband.
    for (int y = int(cy - outer); y <= int(cy); ++y)
        for (int x = int(cx - outer); x <= int(cx + outer); ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d <= outer && d >= inner)
                canvas.set(x, y, band);
        }
    // Steps 1 and 2 show dimmed cups; from step 3 on they have the full colour. They are painted
    // after the band to cover its ends.
    const Rgb cup = step >= 3 ? colour : colour.mixed(kNight, 0.5);
    canvas.disc(cx - outer + unit * 0.35, cy + unit * 0.6, unit * 1.6, cup);
    canvas.disc(cx + outer - unit * 0.35, cy + unit * 0.6, unit * 1.6, cup);
    if (step >= 2) // the receiver beside it, once it is plugged in
        for (int y = int(cy + unit * 1.5); y < int(cy + unit * 2.6); ++y)
            for (int x = int(width * 0.82); x < int(width * 0.82 + unit * 1.8); ++x)
                canvas.set(x, y, kWhite.mixed(colour, 0.3));
    return canvas.png();
}

} // namespace TryItPictures
