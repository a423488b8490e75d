#pragma once

#include "api/EQEffect.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Orders and splits of the official preset list, and the one serialisation
// the disk cache is written in and compared by.
namespace EQSoundListOrder {

// The preset index of `gain`, trimmed and read as a decimal integer.
std::optional<int> presetIndex(const EarphoneApi::EQEffect &effect);

// Music (1-10) and game (11-99) presets, each sorted for display: index up,
// then `sort` down. Presets of any other index are dropped.
struct Split
{
    QList<EarphoneApi::EQEffect> music;
    QList<EarphoneApi::EQEffect> game;
};
Split splitForDisplay(const QList<EarphoneApi::EQEffect> &effects);

void sortForDisplay(QList<EarphoneApi::EQEffect> &effects);
// Integer indexes first (ascending), then `sort` down, id, name. A strict
// weak order also when integer and non-integer indexes mix.
void sortForCache(QList<EarphoneApi::EQEffect> &effects);

// Compact JSON array of the presets in cache order.
QByteArray canonicalText(QList<EarphoneApi::EQEffect> effects);

// Whether a failure looks like a weak network that one retry may overcome.
bool isWeakNetworkFailure(int errorCode, const QString &message);

} // namespace EQSoundListOrder
