/*
 * Carries out one update attempt as a chain of stages: scan, open and read, precheck, remotes,
 * dongle. execute drives the chain and stops at the first stage that fails, and a run that got a
 * complete context ends in one recordResult call. precheck may replace the client list that
 * runRemotes then walks, while runDongle fetches the device list and the online clients afresh,
 * because the remote stage can take long and change both. No state is kept here between calls; it
 * sits behind the context's callbacks.
 */
#include "ota/engine/OtaUpgradePolicy.h"

#include "ota/engine/OtaExecutor.h"
#include "ota/engine/OtaFormat.h"
#include "ota/engine/OtaLog.h"

#include <chrono>
#include <thread>

namespace OtaModule {

namespace {

// Blocks the calling thread. Zero or a negative value returns at once, so a retryPauseMs of 0
// makes the recovery loops run without waiting.
void pause(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string stageLine(OtaUpgradePolicy::StageStatus scan, OtaUpgradePolicy::StageStatus openRead,
                      OtaUpgradePolicy::StageStatus precheck)
{
    return std::string("Stage status => scan=") + stageStatusName(scan) + ", open_read=" + stageStatusName(openRead)
        + ", precheck=" + stageStatusName(precheck);
}

// A callback that the flow calls without testing it must be listed here, because calling an empty
// std::function throws std::bad_function_call. The session link counts too, since runRemotes
// dereferences it.
bool contextComplete(const OtaUpgradePolicy::ExecuteContext &c)
{
    return c.sessionLink && c.scanDevices && c.onlineClients && c.hidDevices && c.autoOpen && c.readOnlineDevices
        && c.openDeviceAtIndex && c.probeWorkingPath && c.findIndexByPath && c.activePath && c.runRemoteOta
        && c.runDongleOta && c.clearOnlineState && c.recordResult && c.reportError;
}

} // namespace

// Splits by channel alone: whatever is not on kDongleChannel counts as a remote. Both outputs may
// be null, and those given are written even for an empty list, so old values never linger. One
// dongle entry and two others give true, 2 and a return value of 2.
int countOnlineClients(const std::vector<ClientInfo> &clients, bool *dongleOnline, int *remoteCount)
{
    bool dongle = false;
    int remotes = 0;
    for (const ClientInfo &c : clients) {
        if (c.channel == kDongleChannel)
            dongle = true;
        else
            ++remotes;
    }
    if (dongleOnline)
        *dongleOnline = dongle;
    if (remoteCount)
        *remoteCount = remotes;
    return remotes;
}

// 32-bit FNV-1a, with the xor before the multiply; unsigned overflow wraps as the hash needs. An
// empty vector returns the start value. It only fingerprints the image for the log and is no
// integrity check.
std::uint32_t fnv1a32(const std::vector<std::uint8_t> &bytes)
{
    std::uint32_t h = 0x811C9DC5u;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 16777619u;
    }
    return h;
}

const char *stageStatusName(OtaUpgradePolicy::StageStatus status)
{
    switch (status) {
    case OtaUpgradePolicy::Pending:
        return "pending";
    case OtaUpgradePolicy::Success:
        return "success";
    case OtaUpgradePolicy::Failed:
        return "failed";
    case OtaUpgradePolicy::Degraded:
        return "degraded";
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler can warn
    // when a new status has no name.
    return "unknown";
}

// With the dongle online and no remote, DongleOnly passes while All and RemoteOnly do not.
bool OtaUpgradePolicy::isGateSatisfied(Mode mode, bool dongleOnline, int remoteCount)
{
    switch (mode) {
    case All:
        return dongleOnline && remoteCount > 0;
    case RemoteOnly:
        return remoteCount > 0;
    case DongleOnly:
        return dongleOnline;
    }
    return false;
}

void OtaUpgradePolicy::logGateBlocked(Mode mode, const LogFn &log)
{
    if (mode == RemoteOnly)
        emitLog(log, "Auto upgrade blocked: remote headset must be online");
    else if (mode == DongleOnly)
        emitLog(log, "Auto upgrade blocked: dongle must be online");
    else
        emitLog(log, "Auto upgrade blocked: single active device must have Dongle online and at least 1 remote online");
}

bool OtaUpgradePolicy::execute(const ExecuteContext &ctx, Mode mode, const LogFn &log) const
{
    if (!contextComplete(ctx)) {
        // The context is known to be incomplete here, so even the two callbacks that report the
        // failure have to be tested before use.
        if (ctx.reportError)
            ctx.reportError(InvalidExecuteContext, "invalid execute context: missing callbacks");
        emitLog(log, "Auto upgrade policy aborted: invalid execute context");
        if (ctx.recordResult)
            ctx.recordResult(false, log);
        return false;
    }
    const auto fail = [&](ErrorCode code, const std::string &message) {
        if (ctx.reportError)
            ctx.reportError(code, message);
    };

    emitLog(log, "Auto-upgrade session: scanning matched HID devices...");
    // Preset to zero, so a scan that writes neither value counts as no match.
    int matched = 0, total = 0;
    const int scanned = ctx.scanDevices(&matched, &total);
    emitLog(log, "Auto-upgrade session: matched devices=" + std::to_string(matched) + " / total hid="
                     + std::to_string(total));
    // Both numbers must be positive: three scanned devices with none matched still end the run
    // here.
    if (scanned == 0 || matched < 1) {
        fail(NoMatchedHidDevices, "no matched hid devices");
        emitLog(log, "Auto upgrade blocked: no matched HID devices");
        emitLog(log, stageLine(Failed, Pending, Pending));
        ctx.recordResult(false, log);
        return false;
    }

    // Stays Success when autoOpen works, and becomes Degraded once the selected index has to be
    // tried. The value is only used for the stage line and decides nothing.
    StageStatus openRead = Success;
    if (!ctx.autoOpen(log)) {
        bool read = false;
        // The default index of -1 skips the retry, so a failed autoOpen then ends the run.
        if (ctx.selectedIndex >= 0) {
            openRead = Degraded;
            emitLog(log, "Auto-upgrade session: auto-open did not find online clients, retrying selected index...");
            read = ctx.readOnlineDevices(ctx.selectedIndex, log);
        }
        if (!read) {
            fail(OpenReadOnlineDevicesFailed, "failed to open/read online devices");
            ctx.clearOnlineState();
            emitLog(log, "Failed to open/read online devices before auto upgrade");
            emitLog(log, stageLine(Success, Failed, Pending));
            ctx.recordResult(false, log);
            return false;
        }
    }

    // A local copy that precheck may overwrite by reference, so that runRemotes later walks the
    // list the gate was last tested on.
    Clients clients = ctx.onlineClients();
    bool dongleOnline = false;
    int remoteCount = 0;
    StageStatus precheckStatus = Success;
    // On failure the two counters hold the last count precheck made, so the status line below
    // describes the state after the recovery attempt, not before it.
    if (!precheck(ctx, mode, clients, remoteCount, dongleOnline, precheckStatus, log)) {
        if (mode == RemoteOnly)
            fail(PrecheckFailed, "precheck failed: no remote headset online");
        else if (mode == DongleOnly)
            fail(PrecheckFailed, "precheck failed: dongle not online");
        else
            fail(PrecheckFailed, "precheck failed: dongle/remote not both online");
        logGateBlocked(mode, log);
        emitLog(log, std::string("Current online status => dongle=") + (dongleOnline ? "yes" : "no")
                         + ", remote_count=" + std::to_string(remoteCount));
        emitLog(log, stageLine(Success, openRead, Failed));
        ctx.recordResult(false, log);
        return false;
    }
    emitLog(log, "Auto upgrade precheck passed");
    emitLog(log, stageLine(Success, openRead, precheckStatus));

    // Remotes go first, and a failure among them returns before the dongle is touched. runRemotes
    // has already reported and recorded it, so nothing is repeated here.
    if (mode == All || mode == RemoteOnly) {
        if (!runRemotes(ctx, mode, clients, remoteCount, log))
            return false;
        if (mode == RemoteOnly) {
            // Success goes through reportError as well, as None with an empty text.
            fail(None, std::string());
            ctx.recordResult(true, log);
            return true;
        }
    }
    return runDongle(ctx, log);
}

// Tests the gate on the list it was given and, if that is not enough, rescans, probes for a
// working path and rereads it. The status turns Degraded as soon as recovery begins, so a run that
// passes this way still shows it in the stage line.
bool OtaUpgradePolicy::precheck(const ExecuteContext &ctx, Mode mode, Clients &clients, int &remoteCount,
                                bool &dongleOnline, StageStatus &status, const LogFn &log) const
{
    countOnlineClients(clients, &dongleOnline, &remoteCount);
    if (isGateSatisfied(mode, dongleOnline, remoteCount)) {
        status = Success;
        return true;
    }
    status = Degraded;
    emitLog(log, "Precheck recovery: online state is unstable, rescanning and probing all matched HID paths...");
    // Run for its effect on the device list, which is fetched next; the counts are not needed,
    // hence the null pointers.
    ctx.scanDevices(nullptr, nullptr);
    const Devices devices = ctx.hidDevices();
    const int index = ctx.probeWorkingPath(devices, log);
    if (index < 0) {
        emitLog(log, "Precheck recovery failed: no working HID path found");
    } else {
        // Counts passes in a row, each one a successful read with the gate satisfied. Two in a row
        // end the loop early, and four attempts end it in any case. Pass, fail, pass, pass gives
        // 1, 0, 1, 2 and uses all four.
        int streak = 0;
        for (int attempt = 0; attempt < 4 && streak < 2; ++attempt) {
            if (!ctx.readOnlineDevices(index, log)) {
                streak = 0;
                pause(ctx.retryPauseMs);
                continue;
            }
            clients = ctx.onlineClients();
            countOnlineClients(clients, &dongleOnline, &remoteCount);
            if (!isGateSatisfied(mode, dongleOnline, remoteCount)) {
                streak = 0;
                pause(ctx.retryPauseMs);
                continue;
            }
            // No wait after the second pass, as the loop ends there.
            if (++streak < 2)
                pause(ctx.retryPauseMs);
        }
    }
    // Judged on the most recent counts. If no path was found, these are still the ones that missed
    // the gate at the top.
    return isGateSatisfied(mode, dongleOnline, remoteCount);
}

// Updates the remotes one by one and stops at the first failure, leaving the later ones untouched.
// supportOta is only logged and does not filter a client out.
bool OtaUpgradePolicy::runRemotes(const ExecuteContext &ctx, Mode mode, const Clients &clients, int remoteCount,
                                  const LogFn &log) const
{
    emitLog(log, "Remote OTA session check: firmware_size=" + std::to_string(ctx.remoteImage.size())
                     + " bytes, firmware_fnv1a32=0x" + formatHexWidth(static_cast<int>(fnv1a32(ctx.remoteImage)), 8)
                     + ", auth1=" + boolText(ctx.auth1) + ", auth2=" + boolText(ctx.auth2));
    for (const ClientInfo &client : clients) {
        if (client.channel == kDongleChannel)
            continue;
        emitLog(log, "Remote target check: channel=" + std::to_string(client.channel)
                         + ", supportOta=" + std::to_string(client.supportOta) + ", deviceName=" + client.name);
        // Preset because the callback may fail without filling them in; an empty message is then
        // replaced by a general text for reportError.
        int errorCode = 0;
        std::string errorMessage;
        if (ctx.runRemoteOta(client, ctx.auth1, ctx.auth2, &errorCode, &errorMessage, log))
            continue;
        if (ctx.reportError)
            ctx.reportError(RemoteOtaFailed, errorMessage.empty() ? "remote ota failed" : errorMessage);
        emitLog(log, std::string("Auto upgrade stopped: remote OTA failed")
                         + (mode == All ? ", Dongle OTA will not start" : "") + " (channel "
                         + std::to_string(client.channel) + ", error " + std::to_string(errorCode) + ")");
        if (!errorMessage.empty())
            emitLog(log, "Remote failure reason: " + errorMessage);
        // Recovery comes before recordResult, so the link has been reopened, where that is
        // possible, by the time the failure is recorded. Its outcome is only logged and the run
        // fails regardless.
        recoverRemoteSession(
            *ctx.sessionLink, [&ctx] { ctx.scanDevices(nullptr, nullptr); }, ctx.hidDevices, ctx.openDeviceAtIndex,
            ctx.readOnlineDevices, ctx.probeWorkingPath, ctx.findIndexByPath, log, ctx.retryPauseMs);
        ctx.recordResult(false, log);
        return false;
    }
    emitLog(log, "Remote auto-upgrade finished, total remote devices: " + std::to_string(remoteCount));
    return true;
}

bool OtaUpgradePolicy::runDongle(const ExecuteContext &ctx, const LogFn &log) const
{
    const auto fail = [&](const std::string &message) {
        if (ctx.reportError)
            ctx.reportError(DongleOtaFailed, message);
        ctx.recordResult(false, log);
        return false;
    };
    // An index is only a position in one device list, whereas a path names the interface itself.
    // The active path is therefore looked up in the fresh list and, when found, replaces the
    // selected index: selected 2 becomes 0 if the path now sits first.
    int index = ctx.selectedIndex;
    const Devices devices = ctx.hidDevices();
    const std::string path = ctx.activePath();
    if (!path.empty()) {
        const int i = ctx.findIndexByPath(devices, path);
        if (i >= 0) {
            emitLog(log, "Dongle index remapped by active path after remote: " + std::to_string(i));
            index = i;
        } else {
            emitLog(log, "Dongle active path not found in latest snapshot, fallback to index strategy");
        }
    }
    // Also rejects the -1 that stands for no selection or a failed probe.
    const auto inList = [&](int i) { return i >= 0 && i < static_cast<int>(devices.size()); };
    if (!inList(index)) {
        emitLog(log, "Dongle index fallback: selected index invalid, probing working HID path...");
        index = ctx.probeWorkingPath(devices, log);
        // Last resort is the first device. With selected index 2, two devices, an unknown path and
        // a probe returning -1, the result is 0. An empty list leaves the index invalid and the
        // check below ends the run.
        if (!inList(index) && !devices.empty())
            index = 0;
    }
    emitLog(log, "Dongle index selected for OTA: " + std::to_string(index));
    if (!inList(index))
        return fail("no valid dongle index selected");
    // Read first, so that the dongle test below rests on the chosen interface and not on an
    // earlier read.
    if (!ctx.readOnlineDevices(index, log))
        return fail("pre-dongle read failed on selected HID");
    bool dongleOnline = false;
    int remoteCount = 0;
    countOnlineClients(ctx.onlineClients(), &dongleOnline, &remoteCount);
    emitLog(log, std::string("Dongle precheck on selected HID => dongle=") + (dongleOnline ? "yes" : "no")
                     + ", remote_count=" + std::to_string(remoteCount));
    // Only the dongle matters at this point, in mode All too; the remote count is just logged.
    if (!dongleOnline)
        return fail("selected HID has no dongle online before dongle ota");
    const bool ok = ctx.runDongleOta(index, ctx.auth1, ctx.auth2, log);
    if (ok && ctx.reportError)
        ctx.reportError(None, std::string());
    ctx.recordResult(ok, log);
    return ok;
}

// Closes the link, rescans, picks a device and reopens it, then reads it twice. There is no return
// value, so the log is the only sign of the outcome. Empty callbacks are skipped, except that
// without hidDevices or openDeviceAtIndex recovery gives up.
void OtaUpgradePolicy::recoverRemoteSession(OtaSessionLink &link, const std::function<void()> &rescan,
                                            const std::function<Devices()> &hidDevices,
                                            const std::function<bool(int, const LogFn &)> &openDeviceAtIndex,
                                            const std::function<bool(int, const LogFn &)> &readOnlineDevices,
                                            const std::function<int(const Devices &, const LogFn &)> &probeWorkingPath,
                                            const std::function<int(const Devices &, const std::string &)> &findIndexByPath,
                                            const LogFn &log, int readPauseMs)
{
    emitLog(log, "Remote recovery: closing current session and rebuilding executor...");
    link.closeSession();
    if (rescan)
        rescan();
    // Fetched after the rescan, as the index chosen below must refer to the current list.
    const Devices devices = hidDevices ? hidDevices() : Devices{};
    if (devices.empty()) {
        emitLog(log, "Remote recovery failed: no matched HID devices found");
        return;
    }
    // Asked for after closeSession, so the lookup depends on the link keeping the path across the
    // close. An empty or unknown path leaves the choice to the probe, and after that to index 0.
    const std::string last = link.lastOnlinePathCopy();
    int index = -1;
    if (!last.empty() && findIndexByPath)
        index = findIndexByPath(devices, last);
    if (index < 0 && probeWorkingPath)
        index = probeWorkingPath(devices, log);
    if (index < 0)
        index = 0;
    if (!openDeviceAtIndex || !openDeviceAtIndex(index, log)) {
        emitLog(log, "Remote recovery failed: cannot reopen active HID path");
        return;
    }
    // Both reads run even if the first fails, with a pause after each, so at 300 ms this takes at
    // least 600 ms. Anything below two good reads is logged as partial.
    int good = 0;
    for (int i = 0; i < 2; ++i) {
        if (readOnlineDevices && readOnlineDevices(index, log))
            ++good;
        pause(readPauseMs);
    }
    emitLog(log, good == 2 ? "Remote recovery completed" : "Remote recovery partial: online refresh did not fully stabilize");
}

} // namespace OtaModule
