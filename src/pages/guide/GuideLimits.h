#pragma once

#include <QtGlobal>

// What the usage guide accepts from the service. A guide page is a small
// HTML document listing a handful of pictures; anything far beyond that is
// refused rather than held in memory.
struct GuideLimits
{
    // The page's HTML body; a longer reply is aborted.
    static constexpr qint64 kMaxPageBytes = 2 * 1024 * 1024;
    // One picture's encoded bytes; a longer reply is aborted.
    static constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;
    // Picture addresses taken from one page, in document order.
    static constexpr int kMaxPictures = 64;
    // A picture is decoded only when its header promises at most this many
    // pixels per side and in all (a 4096 x 8192 picture takes 128 MiB).
    static constexpr int kMaxPictureSide = 8192;
    static constexpr qint64 kMaxPicturePixels = qint64(4096) * 8192;
    // Pictures are kept only as shown, 716 wide: one taller than this there
    // is refused, and the page holds at most this many pixels in all (a
    // thin picture of 8 x 8192 would be 716 x 733184).
    static constexpr int kMaxShownPictureHeight = 16384;
    static constexpr qint64 kMaxShownPixels = qint64(716) * 48000;
    // Pictures downloading or waiting for their decode at once: the reply
    // bytes held stay within this many times kMaxPictureBytes.
    static constexpr int kMaxPicturesAtOnce = 4;
    // Redirects followed for one reply.
    static constexpr int kMaxRedirects = 5;
};

// The guide's own time-outs; tests shorten them.
struct InstructionGuideTimings
{
    int transferTimeoutMs = 10000; // no data for this long ends a download
};
