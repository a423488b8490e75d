#pragma once

#include "libcorant/Executor.h"
#include "libcorant/corant.h"

#include <cstddef>
#include <cstdint>

namespace Corant {

// A borrowed firmware image; the caller keeps it alive while the task runs.
struct ImageView
{
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
};

Task readOnlineDeviceTask(Executor &ex, ReadOnlineCallbacks callbacks);
Task otaUpdateClientTask(Executor &ex, int clientId, ImageView image, bool authBeforeUpdate,
                         bool authAfterReconnect, OtaCallbacks callbacks);
Task otaUpdateDongleTask(Executor &ex, int channel, ImageView image, bool authBeforeUpdate, bool authPostStage,
                         OtaCallbacks callbacks, bool *requiresPostStep);
Task otaDonglePostStageTask(Executor &ex, int channel, ImageView image, bool authPostStage,
                            OtaCallbacks callbacks);

} // namespace Corant
