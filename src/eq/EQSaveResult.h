#pragma once

#include <QString>

// Outcome of one file write of the equalizer's stores.
struct EQSaveResult
{
    bool ok = false;
    QString path;
    QString error; // empty on success

    explicit operator bool() const { return ok; }
};
