// Synthesises the two test tracks that the equalizer's player offers: a game
// scene (wind, footsteps, gunfire with echoes, a reload, an explosion) and a
// movie scene (rain, a string pad, thunder, a low drum). 16-bit PCM stereo at
// 44.1 kHz, written as game.wav and movie.wav into the folder given as the
// only argument. Deterministic: the same bytes on every build.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A scene's mix buffer: two channels of equal length, silent at first, into which sounds are
// summed. Values may exceed 1, because writeWav scales the finished track.
struct Stereo
{
    std::vector<double> left, right;
    explicit Stereo(double seconds)
        : left(size_t(seconds * kRate), 0.0)
        , right(size_t(seconds * kRate), 0.0)
    {
    }
    size_t size() const { return left.size(); }
    // Equal-power pan: -1 left, +1 right.
    void add(size_t i, double v, double pan)
    {
        // Drops samples past the end, so a sound's tail may outlast the track.
        if (i >= size())
            return;
        // Maps pan -1..1 to an angle of 0..pi/2; the centre gives both sides cos(pi/4), about
        // 0.707.
        const double a = (pan + 1.0) * kPi / 4.0;
        left[i] += v * std::cos(a);
        right[i] += v * std::sin(a);
    }
};

// Xorshift generator with a fixed seed. Sounds of a scene draw from one shared instance, so
// adding, removing or reordering them changes the noise of all that follow.
class Noise
{
public:
    explicit Noise(uint32_t seed)
        : m_state(seed ? seed : 1)
    {
    }
    double white()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        // The state is never 0, so the result lies strictly between -1 and 1.
        return double(m_state) / 2147483648.0 - 1.0;
    }

private:
    uint32_t m_state;
};

// One-pole filter that carries its last output between calls, so each channel or sound needs its
// own instance, fed once per sample in order.
class OnePole
{
public:
    explicit OnePole(double cutoffHz)
        : m_a(std::exp(-2.0 * kPi * cutoffHz / kRate))
    {
    }
    double lowpass(double x)
    {
        m_y = (1.0 - m_a) * x + m_a * m_y;
        return m_y;
    }
    // Subtracting the low part leaves the high part. This also advances the filter state.
    double highpass(double x) { return x - lowpass(x); }

private:
    double m_a;
    double m_y = 0.0;
};

size_t at(double seconds)
{
    return size_t(seconds * kRate);
}

// A burst of filtered noise with an exponential tail and an optional low
// body: footsteps, shots, clicks and explosions are all made of it.
void burst(Stereo &out, Noise &noise, double start, double decaySeconds, double cutoffHz, double gain, double pan,
           double bodyHz = 0.0, double bodyGain = 0.0)
{
    OnePole lp(cutoffHz);
    const size_t first = at(start);
    // After six decay constants the envelope is at e^-6, about 0.25%, so cutting there is barely
    // audible; a 0.035 s footstep lasts 0.21 s.
    const size_t length = at(decaySeconds * 6.0);
    for (size_t n = 0; n < length; ++n) {
        const double t = double(n) / kRate;
        // A 2 ms ramp from zero avoids a hard step at the start.
        const double attack = std::min(1.0, t / 0.002);
        const double env = attack * std::exp(-t / decaySeconds);
        double v = lp.lowpass(noise.white()) * env * gain;
        if (bodyHz > 0.0)
            v += std::sin(2.0 * kPi * bodyHz * t * (1.0 - 0.3 * t)) * env * bodyGain;
        out.add(first + n, v, pan);
    }
}

void ambience(Stereo &out, Noise &noise, double cutoffHz, double gain, bool highpass, double swaySeconds)
{
    OnePole fl(cutoffHz), fr(cutoffHz);
    for (size_t n = 0; n < out.size(); ++n) {
        const double t = double(n) / kRate;
        // Sway moves between 0.3 and 1.0 and the right side gets 1.3 - sway, so one side swells as
        // the other recedes. Separate noise samples and filters keep the sides uncorrelated.
        const double sway = 0.65 + 0.35 * std::sin(2.0 * kPi * t / swaySeconds);
        const double l = highpass ? fl.highpass(noise.white()) : fl.lowpass(noise.white());
        const double r = highpass ? fr.highpass(noise.white()) : fr.lowpass(noise.white());
        out.left[n] += l * gain * sway;
        out.right[n] += r * gain * (1.3 - sway);
    }
}

// Echo of the whole track: a delayed, quieter copy mixed in.
void echo(Stereo &out, double delaySeconds, double gain)
{
    const size_t d = at(delaySeconds);
    // Runs backwards so that sample n - d is still the dry signal, giving one repeat rather than a
    // feedback chain. It needs d > 0. The channels are crossed: a shot on the left at 6.9 s
    // returns mainly on the right at 7.09 s. A track no longer than the delay is left unchanged.
    for (size_t n = out.size(); n-- > d;) {
        out.left[n] += out.right[n - d] * gain;
        out.right[n] += out.left[n - d] * gain;
    }
}

void pad(Stereo &out, double start, double length, const std::vector<double> &notes, double gain)
{
    for (size_t n = at(start); n < at(start + length) && n < out.size(); ++n) {
        const double t = double(n) / kRate - start;
        // Rises over 2 s and falls to zero over the last 1.5 s of the chord.
        const double env = std::min(1.0, t / 2.0) * std::min(1.0, (length - t) / 1.5);
        double l = 0.0, r = 0.0;
        for (size_t k = 0; k < notes.size(); ++k) {
            for (int h = 1; h <= 4; ++h) {
                const double amp = 1.0 / (h * h);
                // Four harmonics weighted 1/h^2, detuned by 0.2% in opposite directions per side
                // (220 Hz becomes 220.44 and 219.56), which widens the sound.
                l += amp * std::sin(2.0 * kPi * notes[k] * h * 1.002 * t + k);
                r += amp * std::sin(2.0 * kPi * notes[k] * h * 0.998 * t + 2 * k);
            }
        }
        out.left[n] += l * env * gain;
        out.right[n] += r * env * gain;
    }
}

void fadeEnds(Stereo &out, double inSeconds, double outSeconds)
{
    const size_t fin = at(inSeconds), fout = at(outSeconds);
    for (size_t n = 0; n < out.size(); ++n) {
        double g = 1.0;
        if (n < fin)
            g = double(n) / fin;
        // Written as a sum because size() - fout would wrap around when the fade is longer than
        // the track. Zero-length fades never reach their division, and overlapping fades take the
        // smaller gain.
        if (n + fout > out.size())
            g = std::min(g, double(out.size() - n) / fout);
        out.left[n] *= g;
        out.right[n] *= g;
    }
}

Stereo gameScene()
{
    Stereo s(15.3);
    Noise noise(0x6A3E);
    ambience(s, noise, 300.0, 0.08, false, 5.0);
    // Footsteps crossing from left to right.
    for (int k = 0; k < 12; ++k) {
        // Alternate steps shift by 0.08 like left and right feet; the extremes are -0.98 and 0.98,
        // within the pan range.
        const double pan = -0.9 + 1.8 * k / 11.0 + (k % 2 ? 0.08 : -0.08);
        burst(s, noise, 0.6 + 0.46 * k, 0.035, 900.0, 0.55, pan, 70.0, 0.35);
    }
    // Gunfire: a burst of three, then a single shot on the other side.
    for (double t : {6.9, 7.05, 7.2})
        burst(s, noise, t, 0.06, 6000.0, 0.9, -0.4, 110.0, 0.6);
    burst(s, noise, 8.8, 0.08, 5000.0, 0.8, 0.6, 90.0, 0.6);
    // Reload: two clicks.
    burst(s, noise, 10.2, 0.004, 9000.0, 0.5, 0.2);
    burst(s, noise, 10.45, 0.006, 7000.0, 0.5, 0.2);
    // Explosion in the distance.
    burst(s, noise, 11.8, 0.45, 400.0, 1.4, 0.0, 42.0, 0.9);
    // Comes after every sound so all of them echo, and before the fades so the echoes fade too.
    echo(s, 0.19, 0.28);
    fadeEnds(s, 0.3, 1.2);
    return s;
}

Stereo movieScene()
{
    Stereo s(9.6);
    Noise noise(0x51C0);
    ambience(s, noise, 2500.0, 0.12, true, 3.0);
    pad(s, 0.0, 9.6, {220.0, 261.63, 329.63}, 0.05);
    // Thunder: a long rumble that flutters.
    {
        OnePole lp(180.0);
        // A separate generator for the flutter leaves the scene's shared noise sequence untouched.
        Noise flutter(0x7777);
        OnePole slow(6.0);
        const size_t first = at(3.2);
        for (size_t n = 0; n < at(3.5); ++n) {
            const double t = double(n) / kRate;
            const double env = std::min(1.0, t / 0.08) * std::exp(-t / 1.1);
            // Noise smoothed at 6 Hz wavers slowly; the 0.5 floor keeps the rumble from dropping
            // out.
            const double f = 0.5 + 0.5 * std::abs(slow.lowpass(flutter.white()) * 20.0);
            s.add(first + n, lp.lowpass(noise.white()) * env * f * 2.2, -0.2 + 0.3 * t / 3.5);
        }
    }
    // A low drum like a heartbeat.
    for (int k = 0; k < 4; ++k) {
        // Each beat is a pair 0.25 s apart with a softer second stroke, repeated every 0.7 s.
        burst(s, noise, 6.6 + 0.7 * k, 0.09, 200.0, 0.3, 0.0, 55.0, 0.8);
        burst(s, noise, 6.85 + 0.7 * k, 0.07, 200.0, 0.2, 0.0, 50.0, 0.6);
    }
    fadeEnds(s, 0.8, 1.5);
    return s;
}

bool writeWav(const std::string &path, const Stereo &s)
{
    // The tiny starting peak avoids dividing by zero on a silent track. One scale serves both
    // channels, so the balance holds and only relative gains in a scene matter.
    double peak = 1e-9;
    for (size_t n = 0; n < s.size(); ++n)
        peak = std::max({peak, std::abs(s.left[n]), std::abs(s.right[n])});
    const double scale = 0.89 / peak; // about -1 dBFS
    std::vector<int16_t> pcm;
    pcm.reserve(s.size() * 2);
    for (size_t n = 0; n < s.size(); ++n) {
        for (double v : {s.left[n], s.right[n]})
            pcm.push_back(int16_t(std::lround(std::clamp(v * scale, -1.0, 1.0) * 32767.0)));
    }
    const uint32_t dataBytes = uint32_t(pcm.size() * 2);
    std::ofstream f(path, std::ios::binary);
    // Bytes go out lowest first, as WAV requires, whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        f.write(b, 4);
    };
    auto u16 = [&](uint16_t v) {
        const char b[2] = {char(v), char(v >> 8)};
        f.write(b, 2);
    };
    f.write("RIFF", 4);
    // Counts everything after this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
    // header, then the samples.
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(2);
    u32(kRate);
    // Bytes per second: 4 per stereo frame, so 176400.
    u32(kRate * 4);
    u16(4);
    u16(16);
    f.write("data", 4);
    u32(dataBytes);
    for (int16_t v : pcm)
        u16(uint16_t(v));
    // Stream errors stick, so this one check covers a failed open, any failed write and the final
    // flush.
    return bool(f.flush());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kavro_testtracks <output folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    // The folder must already exist, as opening a file does not create it. If the first track
    // fails, the second is not rendered.
    if (!writeWav(dir + "/game.wav", gameScene()) || !writeWav(dir + "/movie.wav", movieScene())) {
        std::fprintf(stderr, "cannot write the test tracks into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
