// The receiver's own firmware update: one stage, or a loader stage that
// hands over to a post stage on a reopened interface.
#include "libcorant/Procedures.h"

#include "libcorant/OtaReporter.h"
#include "libcorant/UpdateCommands.h"
#include "libcorant/UpdateSteps.h"

namespace Corant {

namespace {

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
    const bool done = co_await ex.child(receiverMainPass(ex, channel, image, counter, 40, true, report));
    co_return done;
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
    ok = co_await ex.child(prepareUpdate(ex, channel, image, counter, info, report, "query", "query"));
    if (!ok)
        co_return false;

    if (!info.tlv8FirstIsOne && info.tlv8SecondIsOne) {
        std::uint8_t status = 0;
        ok = co_await ex.child(loaderTransfer(ex, channel, image, counter, report, status));
        if (!ok)
            co_return false;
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
    const bool done = co_await ex.child(receiverMainPass(ex, channel, image, counter, 4, false, report));
    co_return done;
}

} // namespace Corant
