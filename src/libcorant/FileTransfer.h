#pragma once

#include "libcorant/Executor.h"
#include "libcorant/ImageView.h"
#include "libcorant/corant.h"

#include <cstdint>

namespace Corant {

// Answers the device's size notice and block requests from the image until
// its end request, reporting progress from startPercent to endPercent.
Task serveFileRequests(Executor &ex, int channel, ImageView image, OtaCallbacks callbacks, int startPercent,
                       int endPercent);

// start + (end - start) * sent / total, in 64 bits; total 0 gives start.
int transferPercent(int startPercent, int endPercent, std::uint64_t sent, std::uint64_t total);

} // namespace Corant
