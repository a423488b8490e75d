#pragma once

#include "libcorant/Executor.h"
#include "libcorant/ImageView.h"
#include "libcorant/OtaReporter.h"
#include "libcorant/UpdateCommands.h"

#include <cstdint>

namespace Corant {

// The steps the headset's and the receiver's updates share. Each reports its
// own failure through `report` and ends with false.

// Target information, file information (a slice inside the image) and the
// permission check; progress 1, 2 and 3. The two messages name the failed
// target and file information steps, which the two procedures word apart.
Task prepareUpdate(Executor &ex, int channel, ImageView image, std::uint8_t &counter, TargetInfo &info,
                   OtaReporter &report, const char *targetInfoError, const char *fileInfoError);

// The loader transfer (3 to 39 percent) and its result; progress 40.
Task loaderTransfer(Executor &ex, int channel, ImageView image, std::uint8_t &counter, OtaReporter &report,
                    std::uint8_t &status);

// How the two procedures word the failures of their main pass.
struct MainPassTexts
{
    const char *transfer;
    const char *result;
    const char *statusFormat; // "update failed: status 0x..." with the status byte
};

// Enter update mode, the transfer from `startPercent` to 98, the result
// (progress 99) and the finishing command. `reportEntered` adds progress 40
// once update mode is entered, as the receiver's post stage does.
Task mainTransfer(Executor &ex, int channel, ImageView image, std::uint8_t &counter, int startPercent,
                  bool reportEntered, const MainPassTexts &texts, OtaReporter &report);

// The receiver's main pass and post stage: mainTransfer, then 100 and onFinish.
Task receiverMainPass(Executor &ex, int channel, ImageView image, std::uint8_t &counter, int startPercent,
                      bool postStage, OtaReporter &report);

} // namespace Corant
