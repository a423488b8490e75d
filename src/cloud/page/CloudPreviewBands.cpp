/*
 * Turns the string lists of a cloud item into four numeric and text lists of exactly ten entries,
 * whatever length the input has. Each slot is read on its own, so one bad value does not disturb
 * its neighbours.
 */
#include "cloud/page/CloudPreviewBands.h"

#include "eq/EQPresetDocument.h"

#include <cmath>

namespace {

constexpr int kBands = 10;
constexpr double kFallbackQ = 0.7;

// Writes to `out` only on success, so a default the caller stored there survives a failure.
bool readNumber(const QStringList &list, int i, double *out)
{
    if (i >= list.size())
        return false;
    bool ok = false;
    const double v = list.at(i).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

} // namespace

CloudPreviewBands CloudPreviewBands::fromItem(const EarphoneApi::CloudEQItem &item)
{
    CloudPreviewBands b;
    for (int i = 0; i < kBands; ++i) {
        double f = 0, q = kFallbackQ, g = 0;
        const bool freqOk = readNumber(item.freq, i, &f) && f > 0;
        if (!freqOk) {
            // No usable frequency: the band is an empty slot.
            f = 0;
            g = 0;
            q = kFallbackQ;
        } else {
            // A q of "0" or "-1" parses well but is still replaced by 0.7.
            if (!readNumber(item.q, i, &q) || q <= 0)
                q = kFallbackQ;
            if (!readNumber(item.sound, i, &g))
                g = 0;
        }
        b.freqs << f;
        b.qs << q;
        b.gains << g;
        const QString type = i < item.type.size() ? item.type.at(i).trimmed() : QString();
        b.types << (type.isEmpty() ? QStringLiteral("Peaking") : EQPresetDocument::filterTypeDisplayName(type));
    }
    return b;
}
