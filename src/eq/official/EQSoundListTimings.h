#pragma once

#include <QtGlobal>

// Timer and limit of the official list; tests shorten them.
struct EQSoundListTimings
{
    int weakNetRetryMs = 880;
    // A picture larger than this is aborted and never written.
    qint64 maxPictureBytes = 4 * 1024 * 1024;
};
