#pragma once

#include "eq/EQSaveResult.h"

#include <QList>
#include <QStringList>

// What one scan of a slot folder did besides loading the slots.
struct EQSlotLoadReport
{
    QStringList movedAside;          // rejected files, under their new names
    QStringList leftAlone;           // files that could not be opened
    QList<EQSaveResult> failures;    // writes or renames that failed

    bool ok() const { return failures.isEmpty(); }
};
