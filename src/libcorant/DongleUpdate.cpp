// The receiver's own firmware update: one stage, or a loader stage that
// hands over to a post stage on a reopened interface.
#include "libcorant/Procedures.h"

#include "libcorant/FileTransfer.h"
#include "libcorant/OtaReporter.h"
#include "libcorant/UpdateCommands.h"

namespace Corant {

namespace {

constexpr const char *kStatusFormat = "update failed: status 0x%2x";

// The post stage's body. Its failures are reported (code 3, with the step's
// name) so that no run ends without a final callback.
Task postStage(Executor &ex, int channel, ImageView image, bool authPostStage, OtaReporter &report)
{
    ex.dropPackages(0);
    ex.dropPackages(1);
    ex.dropPackages(channel);
    std::uint8_t counter = 0;
    TargetInfo info;
    bool ok = true;
    if (authPostStage) {
        ok = co_await ex.child(authenticateClient(ex, channel, true));
        if (!ok)
            co_return report.error(CORANT_ERROR_STEP, "auth");
    }
    ok = co_await ex.child(queryTargetInfo(ex, channel, counter, info));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, "query");
    report.progress(39);
    ok = co_await ex.child(enterUpdateMode(ex, channel, counter));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, "enter update");
    report.progress(40);
    ok = co_await ex.child(serveFileRequests(ex, channel, image, report.callbacks(), 40, 98));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, "dongle read file");
    std::uint8_t status = 0;
    ok = co_await ex.child(readUpdateResult(ex, channel, counter, status));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, "read result");
    report.progress(99);
    if (status != 0)
        co_return report.statusError(kStatusFormat, status);
    co_await ex.child(finishUpdate(ex, channel, counter));
    report.progress(100);
    co_return report.finish();
}

} // namespace

Task otaDonglePostStageTask(Executor &ex, int channel, ImageView image, bool authPostStage, OtaCallbacks callbacks)
{
    OtaReporter report(callbacks);
    const bool done = co_await ex.child(postStage(ex, channel, image, authPostStage, report));
    co_return done;
}

Task otaUpdateDongleTask(Executor &ex, int channel, ImageView image, bool authBeforeUpdate, bool authPostStage,
                         OtaCallbacks callbacks, bool *requiresPostStep)
{
    OtaReporter report(callbacks);
    ex.dropPackages(0);
    ex.dropPackages(1);
    ex.dropPackages(channel);
    report.start();
    report.progress(0);

    std::uint8_t mode = 0;
    // The mode query reports its own failures through the table.
    bool ok = co_await ex.child(queryReceiverMode(ex, callbacks, mode));
    if (!ok)
        co_return false;
    if (mode != 0) {
        const bool done = co_await ex.child(postStage(ex, channel, image, authPostStage, report));
        co_return done;
    }
    if (authBeforeUpdate) {
        ok = co_await ex.child(authenticateClient(ex, channel, false));
        if (!ok)
            co_return report.error(CORANT_ERROR_AUTH, "auth failed");
    }
    std::uint8_t counter = 0;
    TargetInfo info;
    ok = co_await ex.child(queryTargetInfo(ex, channel, counter, info));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, "query");
    report.progress(1);
    std::uint32_t fileOffset = 0;
    std::uint16_t fileLength = 0;
    ok = co_await ex.child(queryUpdateFileInfo(ex, channel, counter, fileOffset, fileLength));
    if (!ok || !image.contains(fileOffset, fileLength))
        co_return report.error(CORANT_ERROR_STEP, "query");
    report.progress(2);
    std::uint8_t verdict = 0xFF;
    const std::uint8_t fallback = 0x02;
    const bool slice = fileLength != 0;
    ok = co_await ex.child(checkUpdateAllowed(ex, channel, counter, verdict,
                                              slice ? image.data + fileOffset : &fallback, slice ? fileLength : 1));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, "client error");
    if (verdict != 0)
        co_return report.error(CORANT_ERROR_REFUSED, "not allow");
    report.progress(3);

    if (!info.tlv8FirstIsOne && info.tlv8SecondIsOne) {
        ok = co_await ex.child(serveFileRequests(ex, channel, image, callbacks, 3, 39));
        if (!ok)
            co_return report.error(CORANT_ERROR_STEP, "client error");
        std::uint8_t status = 0;
        ok = co_await ex.child(readUpdateResult(ex, channel, counter, status));
        if (!ok)
            co_return report.error(CORANT_ERROR_STEP, "client error");
        report.progress(40);
        if (status == 0x80) {
            co_await DelayAwaiter{ex.timings().switchModeDelayMs};
            ok = co_await ex.child(switchMode(ex, channel, counter));
            if (!ok)
                co_return report.error(CORANT_ERROR_STEP, "switch mode");
            // Hand-off: the caller reopens the receiver and runs the post stage.
            if (requiresPostStep)
                *requiresPostStep = true;
            co_return true;
        }
        if (status == 0 || status == 9)
            co_return report.finish();
        co_return report.error(CORANT_ERROR_CLIENT, "failed to update loader");
    }

    if (requiresPostStep)
        *requiresPostStep = false;
    ok = co_await ex.child(enterUpdateMode(ex, channel, counter));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, "enter update");
    ok = co_await ex.child(serveFileRequests(ex, channel, image, callbacks, 4, 98));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, "dongle read file");
    std::uint8_t status = 0;
    ok = co_await ex.child(readUpdateResult(ex, channel, counter, status));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, "read result");
    report.progress(99);
    if (status != 0)
        co_return report.statusError(kStatusFormat, status);
    co_await ex.child(finishUpdate(ex, channel, counter));
    report.progress(100);
    co_return report.finish();
}

} // namespace Corant
