#pragma once

#include <QString>

// One equalizer point as the response math sees it.
struct EQResponseBand
{
    QString type;              // "Peaking", "Low Pass", ... compared exactly
    double frequencyHz = 1000.0;
    double q = 0.7;
    double gainDb = 0.0;
};
