/*
 * Chains the single commands into the stages of an update: preparation, the loader transfer and
 * the main transfer. Each step is awaited as a child task, and the first failure is reported and
 * ends the stage, so later commands are not sent. One counter runs through all the stages, which
 * keeps the frame numbers continuous. Progress is reported only after the step it stands for has
 * succeeded.
 */
#include "libcorant/UpdateSteps.h"

#include "libcorant/FileTransfer.h"

namespace Corant {

Task prepareUpdate(Executor &ex, int channel, ImageView image, std::uint8_t &counter, TargetInfo &info,
                   OtaReporter &report, const char *targetInfoError, const char *fileInfoError)
{
    bool ok = co_await ex.child(queryTargetInfo(ex, channel, counter, info));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, targetInfoError);
    report.progress(1);
    std::uint32_t fileOffset = 0;
    std::uint16_t fileLength = 0;
    ok = co_await ex.child(queryUpdateFileInfo(ex, channel, counter, fileOffset, fileLength));
    // A slice outside the image is as unusable as no answer: nothing from
    // outside the image is ever sent. An empty slice sends the status byte
    // and never reads at its offset, wherever that points.
    const bool slice = fileLength != 0;
    if (!ok || (slice && !image.contains(fileOffset, fileLength)))
        co_return report.error(CORANT_ERROR_STEP, fileInfoError);
    report.progress(2);
    // Starts as a refusal, so only a zero written from the reply lets the update go on.
    std::uint8_t verdict = 0xFF;
    const std::uint8_t fallback = 0x02;
    ok = co_await ex.child(checkUpdateAllowed(ex, channel, counter, verdict,
                                              slice ? image.data + fileOffset : &fallback, slice ? fileLength : 1));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, "client error");
    if (verdict != 0)
        co_return report.error(CORANT_ERROR_REFUSED, "not allow");
    report.progress(3);
    co_return true;
}

Task loaderTransfer(Executor &ex, int channel, ImageView image, std::uint8_t &counter, OtaReporter &report,
                    std::uint8_t &status)
{
    bool ok = co_await ex.child(serveFileRequests(ex, channel, image, report.callbacks(), 3, 39));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, "client error");
    // The status is handed to the caller unjudged: true here means that the result was read, not
    // that it was zero.
    ok = co_await ex.child(readUpdateResult(ex, channel, counter, status));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, "client error");
    report.progress(40);
    co_return true;
}

Task mainTransfer(Executor &ex, int channel, ImageView image, std::uint8_t &counter, int startPercent,
                  bool reportEntered, const MainPassTexts &texts, OtaReporter &report)
{
    // Update mode has to be entered before any file request is served, so a failure here ends the
    // pass with nothing transferred.
    bool ok = co_await ex.child(enterUpdateMode(ex, channel, counter));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, "enter update");
    if (reportEntered)
        report.progress(40);
    ok = co_await ex.child(serveFileRequests(ex, channel, image, report.callbacks(), startPercent, 98));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, texts.transfer);
    std::uint8_t status = 0;
    ok = co_await ex.child(readUpdateResult(ex, channel, counter, status));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, texts.result);
    report.progress(99);
    // A nonzero status ends the pass after progress 99 and before the finishing command, so the
    // device is not told to finish an update it reported as failed.
    if (status != 0)
        co_return report.statusError(texts.statusFormat, status);
    // The outcome is not looked at, since finishUpdate gives true even when its send failed.
    co_await ex.child(finishUpdate(ex, channel, counter));
    co_return true;
}

Task receiverMainPass(Executor &ex, int channel, ImageView image, std::uint8_t &counter, int startPercent,
                      bool postStage, OtaReporter &report)
{
    // Static, because the child task receives the texts by reference and uses them across its
    // suspensions.
    static constexpr MainPassTexts kTexts{"dongle read file", "read result", "update failed: status 0x%2x"};
    const bool ok = co_await ex.child(mainTransfer(ex, channel, image, counter, startPercent, postStage, kTexts,
                                                   report));
    if (!ok)
        co_return false;
    // 100 is held back until the main pass has succeeded, finishing command included.
    report.progress(100);
    co_return report.finish();
}

} // namespace Corant
