#pragma once

#include "api/CloudEQItem.h"

#include <QList>
#include <QStringList>

// The ten bands a preview draws, read tolerantly from a cloud item: a
// missing, non-numeric or non-finite value, or a frequency at or below 0,
// gives the empty slot's values; filter types given as device codes (as
// presets shared from this program carry them) become their names.
struct CloudPreviewBands
{
    QList<double> freqs;
    QList<double> qs;
    QList<double> gains;
    QStringList types;

    static CloudPreviewBands fromItem(const EarphoneApi::CloudEQItem &item);
};
