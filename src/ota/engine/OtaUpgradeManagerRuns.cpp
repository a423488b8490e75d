// One headset's update and the receiver's update in one or two stages. A
// task that ends without its final callback did not update anything: only
// an explicit finish counts as success.
#include "ota/engine/OtaLog.h"
#include "ota/engine/OtaStartGate.h"
#include "ota/engine/OtaUpgradeManager.h"

#include <memory>

namespace OtaModule {

namespace {

// Shared by the handlers of the update and of the read queued behind it. Only finished decides the
// outcome; the counts go into the closing log line.
struct RemoteCounters
{
    std::atomic<int> needReconnect{0}, stop{0}, cancel{0};
    std::atomic<int> postReadDongleInfo{0}, postReadClientRefresh{0}, postReadError{0};
    std::atomic<bool> finished{false};
};

// What the callbacks of one stage reported. The same object serves both stages, so it must be
// reset in between.
struct DongleFlags
{
    std::atomic<bool> stopped{false};
    std::atomic<bool> cancelled{false};
    std::atomic<int> lastProgress{-1};
    std::atomic<bool> finished{false};

    // Without this a finish from stage 1 would still be set in the post stage and hide that the
    // latter never finished. Setting lastProgress to -1 lets the new stage log its 0 percent.
    void reset()
    {
        stopped = false;
        cancelled = false;
        lastProgress = -1;
        finished = false;
    }
};

// The handlers hold their own copies of the log function, the channel text and the shared
// counters, so they do not depend on the caller's locals. An error is just logged here; the
// failure itself reaches the caller through the result of runAllTasks.
OtaExecutor::OtaHandlers remoteHandlers(const std::shared_ptr<RemoteCounters> &n, const ClientInfo &client,
                                        const LogFn &log)
{
    const std::string ch = std::to_string(client.channel);
    OtaExecutor::OtaHandlers h;
    h.onStart = [log, ch] { emitLog(log, "Remote OTA started (channel " + ch + ")"); };
    h.onFinish = [log, ch, n] {
        n->finished = true;
        emitLog(log, "Remote OTA finished (channel " + ch + ")");
    };
    h.onNeedReconnect = [log, ch, n] {
        emitLog(log, "Remote OTA needs reconnect (channel " + ch + ", count=" + std::to_string(++n->needReconnect) + ")");
    };
    h.onProgress = [log, ch](int percent, int total) {
        emitLog(log, "Remote OTA progress (channel " + ch + "): " + std::to_string(percent) + "/"
                         + std::to_string(total));
    };
    h.onStop = [log, ch, n] {
        emitLog(log, "Remote OTA stopped (channel " + ch + ", count=" + std::to_string(++n->stop) + ")");
    };
    h.onCancel = [log, ch, n] {
        emitLog(log, "Remote OTA cancelled (channel " + ch + ", count=" + std::to_string(++n->cancel) + ")");
    };
    h.onError = [log, ch](int code, const std::string &text) {
        emitLog(log, "Remote OTA failed (channel " + ch + ", error " + std::to_string(code) + "): " + text);
    };
    return h;
}

OtaExecutor::ReadOnlineHandlers postReadHandlers(const std::shared_ptr<RemoteCounters> &n, const LogFn &log)
{
    OtaExecutor::ReadOnlineHandlers h;
    h.onDongleInfo = [log, n](std::uint32_t sdk, std::uint16_t vid, std::uint16_t pid, std::uint16_t pidv) {
        ++n->postReadDongleInfo;
        emitLog(log, "Remote OTA post-read dongle info sdk=" + std::to_string(sdk) + " vid=" + std::to_string(vid)
                         + " pid=" + std::to_string(pid) + " pidv=" + std::to_string(pidv));
    };
    h.onRefreshClientInfo = [log, n](const std::vector<ClientInfo> &clients) {
        ++n->postReadClientRefresh;
        emitLog(log, "Remote OTA post-read clients count=" + std::to_string(clients.size()));
        for (const ClientInfo &c : clients)
            emitLog(log, "Remote OTA post-read client channel=" + std::to_string(c.channel)
                             + " supportOta=" + std::to_string(c.supportOta) + " name=" + c.name);
    };
    h.onError = [log, n](int code, const std::string &text) {
        ++n->postReadError;
        emitLog(log, "Remote OTA post-read failed(" + std::to_string(code) + "): " + text);
    };
    return h;
}

OtaExecutor::OtaHandlers dongleHandlers(const std::shared_ptr<DongleFlags> &f, const LogFn &log)
{
    OtaExecutor::OtaHandlers h;
    h.onStart = [log] { emitLog(log, "Dongle OTA started"); };
    h.onFinish = [log, f] {
        f->finished = true;
        emitLog(log, "Dongle OTA finished");
    };
    h.onNeedReconnect = [log] { emitLog(log, "Dongle OTA needs reconnect"); };
    h.onProgress = [log, f](int percent, int total) {
        // Logs only when the percentage differs from the last one: reports of 10, 10 and 11 give
        // two lines. A change in total alone is not logged.
        if (f->lastProgress.exchange(percent) != percent)
            emitLog(log, "Dongle OTA progress: " + std::to_string(percent) + "/" + std::to_string(total));
    };
    h.onStop = [log, f] {
        f->stopped = true;
        emitLog(log, "Dongle OTA stopped");
    };
    h.onCancel = [log, f] {
        f->cancelled = true;
        emitLog(log, "Dongle OTA cancelled");
    };
    h.onError = [log](int code, const std::string &text) {
        emitLog(log, "Dongle OTA failed(" + std::to_string(code) + "): " + text);
    };
    return h;
}

} // namespace

// Sends the remote image already held in m_remote, so loadRemoteFirmware must have succeeded
// before. Both output pointers may be null. The code is -1 if the task was never started, -2 if it
// ended without a finish, and otherwise the executor's own.
bool OtaUpgradeManager::runRemoteOtaForClient(const ClientInfo &client, bool auth1, bool auth2, int *errorCode,
                                              std::string *errorMessage, const LogFn &log)
{
    auto counters = std::make_shared<RemoteCounters>();
    const std::string ch = std::to_string(client.channel);
    // Asked before anything is submitted, so a refusal here leaves the headset untouched.
    if (!firstFrameAllowed(log)) {
        if (errorCode)
            *errorCode = -1;
        if (errorMessage)
            *errorMessage = "update cancelled";
        return false;
    }
    emitLog(log, "Remote OTA submit (channel " + ch + ", firmware_size=" + std::to_string(m_remote.bytes.size())
                     + ", auth1=" + boolText(auth1) + ", auth2=" + boolText(auth2) + ")");
    if (!m_executor.submitClientOta(client.channel, m_remote.bytes, auth1, auth2,
                                    remoteHandlers(counters, client, log))) {
        emitLog(log, "Auto upgrade stopped: remote OTA task failed");
        if (errorCode)
            *errorCode = -1;
        if (errorMessage)
            *errorMessage = "remote ota task failed";
        return false;
    }
    // Queued behind the update so that one runAllTasks call runs both. Its result is for the log;
    // failing to submit it does not stop the update.
    const bool postReadSubmitted = m_executor.submitReadOnline(postReadHandlers(counters, log));
    emitLog(log, postReadSubmitted ? "Remote OTA post-read task submitted" : "Remote OTA post-read task submit failed");

    OtaExecutor::RunResult result = m_executor.runAllTasks();
    // Turns a run that looks successful but never called onFinish into a failure. A result that
    // already failed keeps its own code and message.
    if (result.ok && !counters->finished) {
        result.ok = false;
        result.errorCode = -2;
        result.errorMessage = "remote ota ended without a final callback";
    }
    emitLog(log, "Remote OTA runAllTasks returned (channel " + ch + ", ok=" + boolText(result.ok)
                     + ", callbackFailed=" + boolText(result.callbackFailed)
                     + ", errorCode=" + std::to_string(result.errorCode)
                     + ", needReconnectCount=" + std::to_string(counters->needReconnect)
                     + ", stopCount=" + std::to_string(counters->stop)
                     + ", cancelCount=" + std::to_string(counters->cancel)
                     + ", postReadSubmitted=" + boolText(postReadSubmitted)
                     + ", postReadDongleInfoCount=" + std::to_string(counters->postReadDongleInfo)
                     + ", postReadClientRefreshCount=" + std::to_string(counters->postReadClientRefresh)
                     + ", postReadErrorCount=" + std::to_string(counters->postReadError)
                     + ", errorMsg=" + (result.errorMessage.empty() ? std::string("-") : result.errorMessage) + ")");
    // Written on success as well, so the caller's values always come from this run.
    if (errorCode)
        *errorCode = result.errorCode;
    if (errorMessage)
        *errorMessage = result.errorMessage;
    if (!result.ok)
        emitLog(log, result.errorMessage.empty() ? std::string("Auto upgrade stopped: remote OTA callback error")
                                                 : "Auto upgrade stopped: remote OTA callback error: "
                                                       + result.errorMessage);
    return result.ok;
}

// Checks that the open device is the right receiver, records its place, runs stage 1 and, if asked
// for, reopens the receiver in post mode for the second stage. The order matters: place and mode
// are settled before the first frame, because afterwards the receiver may come back under other
// ids. Success is reported only after the last stage, and a restart wherever a post stage ran.
bool OtaUpgradeManager::runDongleOta(int index, bool auth1, bool auth2, const LogFn &log)
{
    setError(ErrorCode::None, std::string());
    if (!loadDongleFirmware(log)) {
        setError(ErrorCode::DongleFirmwareNotFound, "dongle firmware not found");
        emitLog(log, "Dongle firmware not found in firmware directory");
        return false;
    }
    std::string target;
    {
        std::lock_guard lock(m_devicesMutex);
        if (index >= 0 && index < static_cast<int>(m_matchedDevices.size()))
            target = m_matchedDevices[static_cast<std::size_t>(index)].devicePath;
    }
    // Keeps the open handle if the index names the active device or no listed device at all.
    // Otherwise the device at the index is opened.
    const bool keep = m_executor.isOpen() && (target.empty() || target == activePath());
    if (!keep && !openDeviceAtIndex(index, log)) {
        setError(ErrorCode::OpenReadOnlineDevicesFailed, "failed to open selected dongle");
        return false;
    }

    // Bound to the physical receiver: its place, recorded before anything
    // can switch its mode, and its mode as it answers now.
    const std::string path = activePath();
    const std::string place = placeOf(path);
    // An unknown place is refused because the receiver could not be recognised after its mode
    // switch. A manager not yet bound accepts any known place and is bound to it further down.
    if (place.empty() || (!receiverPlace().empty() && place != receiverPlace())) {
        setError(ErrorCode::DongleOtaFailed, place.empty() ? "receiver place on the bus unknown"
                                                           : "not the receiver of this update");
        emitLog(log, "Dongle OTA refused: " + lastErrorMessage());
        return false;
    }
    // Below zero is no answer, zero the normal mode, above zero the post mode. Without an answer
    // nothing is sent, as the checks below depend on the mode.
    const int mode = m_executor.readReceiverMode();
    if (mode < 0) {
        setError(ErrorCode::DongleOtaFailed, "receiver does not answer the mode query");
        emitLog(log, "Dongle OTA refused: receiver does not answer the mode query");
        return false;
    }
    const bool wasPostMode = mode != 0;
    const OtaUpgradeConfig config = configSnapshot();
    // Under other ids only a receiver in its post mode is ours; another
    // product of the vendor answers in its normal mode.
    if (!wasPostMode && asciiLower(path).find(asciiLower(config.targetHint)) == std::string::npos) {
        setError(ErrorCode::DongleOtaFailed, "not the receiver of this update");
        emitLog(log, "Dongle OTA refused: not the receiver of this update");
        return false;
    }
    // Only the receiver's own answer says anything about its record.
    m_modeRead = true;
    // Set from the mode just read, so a receiver found in post mode counts as unfinished from the
    // start, even if the run is refused or fails below.
    m_postStepPending = wasPostMode;
    bindReceiverPlace(place);
    // The last point at which a cancel can stop the run with nothing sent.
    if (!firstFrameAllowed(log)) {
        setError(ErrorCode::DongleOtaFailed, "update cancelled");
        return false;
    }
    // The place has to be saved before the first frame, so that a receiver left in post mode by an
    // interrupted run can be found again through findWaitingReceiver. With no callback set, the
    // run goes on without a record.
    if (config.recordReceiverPlace && !config.recordReceiverPlace(place)) {
        setError(ErrorCode::DongleOtaFailed, "cannot save the update record");
        emitLog(log, "Dongle OTA refused: cannot save the update record");
        return false;
    }

    auto flags = std::make_shared<DongleFlags>();
    const OtaExecutor::OtaHandlers handlers = dongleHandlers(flags, log);
    // Its address is handed to the executor, so it must stay alive until the tasks have run; it is
    // read only after that.
    bool requiresPostStep = false;
    if (!m_executor.submitDongleOta(m_dongle.bytes, auth1, auth2, handlers, &requiresPostStep)) {
        setError(ErrorCode::DongleOtaFailed, "dongle ota task failed");
        emitLog(log, "Dongle OTA task failed");
        return false;
    }
    OtaExecutor::RunResult result = m_executor.runAllTasks();
    // Done before the result is checked: if stage 1 asked for the post step and then failed, the
    // step must still be marked as pending.
    if (requiresPostStep)
        m_postStepPending = true;
    if (!result.ok) {
        setError(ErrorCode::DongleOtaFailed,
                 result.errorMessage.empty() ? "dongle ota callback reported failure" : result.errorMessage);
        return false;
    }
    // Stage 1 may hand over to the post stage without a final callback.
    if (!flags->finished && !requiresPostStep) {
        setError(ErrorCode::DongleOtaFailed, "dongle ota ended without a final callback");
        emitLog(log, "Dongle OTA ended without a final callback");
        return false;
    }
    // A finish alone is not enough; a cancel or stop reported during the stage is passed on as
    // well, and a refusal ends the run.
    if (!checkStage("Dongle OTA stage-1", flags->cancelled, flags->stopped, log))
        return false;
    if (!requiresPostStep) {
        // A receiver found in its post mode ran the post stage inside stage 1.
        if (wasPostMode && !confirmRestart(activePath(), log))
            return false;
        emitLog(log, "Dongle OTA finished (no post step)");
        setError(ErrorCode::None, std::string());
        return true;
    }

    emitLog(log, "Dongle OTA requires post step");
    if (!reopenPostModeDevice(log)) {
        if (m_switchRefused) {
            // Still in its normal mode, unchanged: nothing is left pending.
            m_postStepPending = false;
            setError(ErrorCode::DongleOtaFailed, "receiver did not switch into its update mode");
            emitLog(log, "Post step failed: receiver did not switch into its update mode");
            return false;
        }
        // The receiver was not seen in either mode, so m_postStepPending stays set, unlike in the
        // case above.
        setError(ErrorCode::DongleOtaFailed, "post step failed: cannot reopen post mode device");
        emitLog(log, "Post step failed: cannot reopen post mode device");
        return false;
    }
    flags->reset();
    // Sends the same image on the node that reopenPostModeDevice left open. The flags must have
    // been reset by now, since the handlers write to the same object.
    if (!m_executor.submitDongleSinglePost(m_dongle.bytes, auth2, handlers)) {
        setError(ErrorCode::DongleOtaFailed, "dongle ota post task failed");
        emitLog(log, "Dongle OTA post task failed");
        return false;
    }
    result = m_executor.runAllTasks();
    if (!result.ok) {
        setError(ErrorCode::DongleOtaFailed,
                 result.errorMessage.empty() ? "dongle ota post callback reported failure" : result.errorMessage);
        return false;
    }
    // Stricter than after stage 1: no further stage follows that could excuse a missing finish.
    if (!flags->finished) {
        setError(ErrorCode::DongleOtaFailed, "dongle ota post stage ended without a final callback");
        emitLog(log, "Dongle OTA post stage ended without a final callback");
        return false;
    }
    if (!checkStage("Dongle OTA post stage", flags->cancelled, flags->stopped, log))
        return false;
    // The active path is now the post-mode node, set during the reopening. Its disappearance and
    // the receiver's normal answer at the same place complete the update.
    if (!confirmRestart(activePath(), log))
        return false;
    setError(ErrorCode::None, std::string());
    return true;
}

// With no gate configured the run may always start. Otherwise tryStart decides, and both kinds of
// update must ask before they submit their first task.
bool OtaUpgradeManager::firstFrameAllowed(const LogFn &log)
{
    const std::shared_ptr<OtaStartGate> gate = configSnapshot().startGate;
    if (!gate || gate->tryStart())
        return true;
    emitLog(log, "Auto upgrade stopped: cancelled before the first update frame");
    return false;
}

// Clears m_postStepPending only once the restart has been seen. If the wait runs out the mark
// stays, so the receiver still counts as unfinished.
bool OtaUpgradeManager::confirmRestart(const std::string &postPath, const LogFn &log)
{
    if (awaitReceiverRestart(postPath, log)) {
        m_postStepPending = false;
        return true;
    }
    setError(ErrorCode::DongleOtaFailed, "post step failed: dongle did not restart");
    emitLog(log, "Post step failed: dongle did not restart");
    return false;
}

} // namespace OtaModule
