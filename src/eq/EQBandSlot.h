#pragma once

#include <QString>

// One band slot of the curve as the document writer reads it from the
// curve editor. An empty slot has frequency 0 and gain 0.
struct EQBandSlot
{
    double frequencyHz = 0.0;
    double gainDb = 0.0;
    double q = 0.7;
    QString typeName = QStringLiteral("Peaking");
};
