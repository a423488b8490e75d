/*
 * Declares the firmware update tasks, which start suspended and do nothing until resumed. They
 * take the image as a borrowed view, so its bytes must outlive the task, and report through the
 * callbacks besides the bool result.
 */
#pragma once

#include "libcorant/Executor.h"
#include "libcorant/ImageView.h"
#include "libcorant/LinkCommands.h"
#include "libcorant/corant.h"

#include <cstddef>
#include <cstdint>

namespace Corant {

Task otaUpdateClientTask(Executor &ex, int clientId, ImageView image, bool authBeforeUpdate,
                         bool authAfterReconnect, OtaCallbacks callbacks);
Task otaUpdateDongleTask(Executor &ex, int channel, ImageView image, bool authBeforeUpdate, bool authPostStage,
                         OtaCallbacks callbacks, bool *requiresPostStep);
Task otaDonglePostStageTask(Executor &ex, int channel, ImageView image, bool authPostStage,
                            OtaCallbacks callbacks);

} // namespace Corant
