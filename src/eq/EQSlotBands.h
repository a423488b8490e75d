#pragma once

#include <QList>
#include <QStringList>

// The parsed bands of one custom slot; `valid` once all ten were read. An
// empty band has frequency 0 (and gain 0).
struct EQSlotBands
{
    QList<double> freqs;
    QList<double> qs;
    QList<double> gains;
    QStringList typeNames; // display names: "Peaking", "Low Pass", ...
    bool valid = false;

    bool operator==(const EQSlotBands &) const = default;
};
