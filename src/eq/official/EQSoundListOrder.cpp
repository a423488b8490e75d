/*
 * Reads a preset's index out of its gain text and builds two orders on it: one for the page, where
 * splitForDisplay picks and sorts the music and game presets, and one for the disk, where
 * canonicalText sorts its own copy and writes JSON. A separate test judges a failure by its code
 * and text. Nothing here keeps state between calls.
 */
#include "eq/official/EQSoundListOrder.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <tuple>

namespace EQSoundListOrder {

using EarphoneApi::EQEffect;

std::optional<int> presetIndex(const EQEffect &effect)
{
    bool ok = false;
    const int value = effect.gain.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

namespace {

int displayIndex(const EQEffect &e) { return presetIndex(e).value_or(0); }

} // namespace

void sortForDisplay(QList<EQEffect> &effects)
{
    // Stable, so full ties keep the order they came in. Index and sort (3, 5), (3, 9), (2, 1) come
    // out as (2, 1), (3, 9), (3, 5).
    std::stable_sort(effects.begin(), effects.end(), [](const EQEffect &a, const EQEffect &b) {
        const int ia = displayIndex(a), ib = displayIndex(b);
        if (ia != ib)
            return ia < ib;
        return a.sort > b.sort;
    });
}

void sortForCache(QList<EQEffect> &effects)
{
    // Presets without an integer index form one block after the others, so
    // the comparison stays transitive whatever the service sends.
    auto key = [](const EQEffect &e) {
        const std::optional<int> index = presetIndex(e);
        // Index "3" with sort 9 gives (0, 3, -9), gain "x" gives (1, 0, -9). Widening before the
        // minus keeps the lowest 32-bit value from overflowing.
        return std::make_tuple(index ? 0 : 1, index.value_or(0), -qint64(e.sort));
    };
    std::stable_sort(effects.begin(), effects.end(), [&key](const EQEffect &a, const EQEffect &b) {
        const auto ka = key(a), kb = key(b);
        if (ka != kb)
            return ka < kb;
        if (a.id != b.id)
            return a.id < b.id;
        return a.name < b.name;
    });
}

Split splitForDisplay(const QList<EQEffect> &effects)
{
    Split split;
    for (const EQEffect &e : effects) {
        const std::optional<int> index = presetIndex(e);
        if (!index || *index <= 0 || *index >= 100)
            continue;
        (*index <= 10 ? split.music : split.game).append(e);
    }
    sortForDisplay(split.music);
    sortForDisplay(split.game);
    return split;
}

QByteArray canonicalText(QList<EQEffect> effects)
{
    sortForCache(effects);
    QJsonArray array;
    for (const EQEffect &e : std::as_const(effects))
        array.append(e.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

bool isWeakNetworkFailure(int errorCode, const QString &message)
{
    const QString text = message.trimmed();
    // A cancelled request is ruled out first, even with a negative code. After that a negative
    // code is enough, a positive one is not, and 0 leaves it to the text, as in "Request timed
    // out".
    if (text.contains(QLatin1String("Operation canceled"), Qt::CaseInsensitive))
        return false;
    if (errorCode >= 1)
        return false;
    if (errorCode < 0)
        return true;
    static const char *const weak[] = {"timeout", "timed out", "Could not connect", "Connection refused",
                                       "Network is unreachable"};
    return std::any_of(std::begin(weak), std::end(weak),
                       [&text](const char *w) { return text.contains(QLatin1String(w), Qt::CaseInsensitive); });
}

} // namespace EQSoundListOrder
