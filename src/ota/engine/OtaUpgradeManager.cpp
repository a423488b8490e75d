/*
 * Keeps the state of the update engine and starts its runs. runAutoUpgrade clears the last error,
 * asks the cooldown, closes the session, loads the images and then lets the policy act through
 * callbacks from buildContext, which lead back into this object. Paths, device lists, errors and
 * the cooldown each have their own mutex, and the snapshot accessors return copies taken under it.
 * Failures are kept by setError, where the first one of a run wins, and here only runs that update
 * both devices count towards the cooldown.
 */
#include "ota/engine/OtaUpgradeManager.h"

#include "ota/engine/OtaLog.h"
#include "platform/MonotonicClock.h"

namespace OtaModule {

OtaUpgradeManager::OtaUpgradeManager(const OtaUpgradeConfig &config, const OtaTimings &timings)
    : m_config(config)
    , m_timings(timings)
    , m_firmwareDir(config.firmwareDir)
{
    m_receiverPlace = config.receiverPlace;
    // The link holds plain pointers into this object, so they are valid only while this manager
    // lives; in a copied manager they would still point into the first one.
    m_sessionLink.executor = &m_executor;
    m_sessionLink.activePath = &m_activePath;
    m_sessionLink.lastOnlinePath = &m_lastOnlinePath;
    m_sessionLink.pathMutex = &m_pathMutex;
}

OtaUpgradeManager::~OtaUpgradeManager() = default;

OtaUpgradeConfig OtaUpgradeManager::configSnapshot() const
{
    std::lock_guard lock(m_configMutex);
    return m_config;
}

std::vector<UsbDeviceInfo> OtaUpgradeManager::hidDevicesSnapshot() const
{
    // The caller gets a copy, so it can walk the list while a scan replaces the member. An index
    // belongs to the snapshot it was found in.
    std::lock_guard lock(m_devicesMutex);
    return m_matchedDevices;
}

std::vector<ClientInfo> OtaUpgradeManager::onlineClientsSnapshot() const
{
    std::lock_guard lock(m_devicesMutex);
    return m_onlineClients;
}

std::string OtaUpgradeManager::activePath() const
{
    std::lock_guard lock(m_pathMutex);
    return m_activePath;
}

std::string OtaUpgradeManager::lastOnlinePath() const
{
    std::lock_guard lock(m_pathMutex);
    return m_lastOnlinePath;
}

void OtaUpgradeManager::setActivePath(const std::string &path)
{
    std::lock_guard lock(m_pathMutex);
    m_activePath = path;
}

void OtaUpgradeManager::setLastOnlinePath(const std::string &path)
{
    std::lock_guard lock(m_pathMutex);
    m_lastOnlinePath = path;
}

const char *OtaUpgradeManager::defaultErrorText(ErrorCode code)
{
    switch (code) {
    case ErrorCode::None:
        return "";
    case ErrorCode::BlockedByCooldown:
        return "auto upgrade blocked by cooldown";
    case ErrorCode::RemoteFirmwareNotFound:
        return "remote firmware not found";
    case ErrorCode::DongleFirmwareNotFound:
        return "dongle firmware not found";
    case ErrorCode::InvalidExecuteContext:
        return "invalid execute context";
    case ErrorCode::NoMatchedHidDevices:
        return "no matched hid devices";
    case ErrorCode::OpenReadOnlineDevicesFailed:
        return "failed to open/read online devices";
    case ErrorCode::PrecheckFailed:
        return "precheck failed";
    case ErrorCode::RemoteOtaFailed:
        return "remote ota failed";
    case ErrorCode::DongleOtaFailed:
        return "dongle ota failed";
    }
    return "unknown failure";
}

void OtaUpgradeManager::setError(ErrorCode code, const std::string &message)
{
    std::lock_guard lock(m_errorMutex);
    // None always passes and clears both code and message, so a run must begin with it; otherwise
    // an error of the previous run would hide the new one.
    if (code != ErrorCode::None && m_errorCode != ErrorCode::None)
        return; // the first error of a run stays
    m_errorCode = code;
    m_errorMessage = message.empty() ? defaultErrorText(code) : message;
}

std::string OtaUpgradeManager::lastErrorMessage() const
{
    std::lock_guard lock(m_errorMutex);
    return m_errorMessage;
}

std::int64_t OtaUpgradeManager::nowMs() const
{
    return (m_timings.clock ? *m_timings.clock : Platform::MonotonicClock::system()).nowMs();
}

bool OtaUpgradeManager::checkCooldown(const LogFn &log)
{
    std::lock_guard lock(m_cooldownMutex);
    const std::int64_t now = nowMs();
    // A wait that ends exactly now is over. Its expiry leaves the failure count alone, so the next
    // failure still waits longer, up to the maximum.
    if (m_cooldownUntilMs && now < *m_cooldownUntilMs) {
        emitLog(log, "Auto upgrade blocked by cooldown: retry after " + std::to_string(*m_cooldownUntilMs - now)
                         + " ms");
        return false;
    }
    return true;
}

// Doubles the wait with each failure in a row up to the maximum: the defaults 2000 and 30000 give
// 2000, 4000, 8000, 16000 and then 30000 ms. One success clears both the count and the wait.
void OtaUpgradeManager::recordAutoUpgradeResult(bool success, const LogFn &log)
{
    std::lock_guard lock(m_cooldownMutex);
    if (success) {
        m_consecutiveFailures = 0;
        m_cooldownUntilMs.reset();
        return;
    }
    const OtaUpgradeConfig config = configSnapshot();
    const int n = m_consecutiveFailures++;
    std::int64_t delay = config.cooldownBaseMs;
    bool capped = false;
    for (int i = 0; i < n; ++i) {
        // Comparing with half the maximum stops before a doubling could pass it: on the fifth
        // failure 16000 is at least 15000, so the wait becomes 30000. The early exit also keeps a
        // long row of failures from overflowing delay.
        if (delay >= config.cooldownMaxMs / 2) {
            delay = config.cooldownMaxMs;
            capped = true;
            break;
        }
        delay *= 2;
    }
    if (!capped)
        delay = std::min<std::int64_t>(delay, config.cooldownMaxMs);
    m_cooldownUntilMs = nowMs() + delay;
    emitLog(log, "Auto upgrade cooldown armed: " + std::to_string(delay) + " ms (consecutive failures="
                     + std::to_string(n + 1) + ")");
}

bool OtaUpgradeManager::checkStage(const std::string &stage, const std::atomic<bool> &cancelled,
                                   const std::atomic<bool> &stopped, const LogFn &log)
{
    // Cancelled wins when both flags are set; a stage named erase then gives "erase cancelled".
    const char *what = cancelled ? " cancelled" : stopped ? " stopped" : nullptr;
    if (!what)
        return true;
    setError(ErrorCode::DongleOtaFailed, stage + what);
    emitLog(log, stage + what);
    return false;
}

// The callbacks hold the this pointer, so the context must not outlive the manager; runAutoUpgrade
// keeps it as a local for one execute call.
OtaUpgradePolicy::ExecuteContext OtaUpgradeManager::buildContext(int selectedIndex, bool auth1, bool auth2,
                                                                 OtaUpgradePolicy::Mode mode)
{
    OtaUpgradePolicy::ExecuteContext ctx;
    if (mode != OtaUpgradePolicy::DongleOnly)
        ctx.remoteImage = m_remote.bytes;
    ctx.auth1 = auth1;
    ctx.auth2 = auth2;
    ctx.sessionLink = &m_sessionLink;
    ctx.retryPauseMs = m_timings.precheckRetryPauseMs;
    ctx.scanDevices = [this](int *matched, int *total) {
        // The pair holds the total first and the matches second, the reverse of the parameters.
        // Either pointer may be null.
        const auto [all, hits] = enumerateMatchedHidDevices();
        if (matched)
            *matched = hits;
        if (total)
            *total = all;
        return hits > 0 ? 1 : 0;
    };
    ctx.onlineClients = [this] { return onlineClientsSnapshot(); };
    ctx.hidDevices = [this] { return hidDevicesSnapshot(); };
    ctx.autoOpen = [this](const LogFn &l) { return autoOpen(l); };
    ctx.readOnlineDevices = [this](int i, const LogFn &l) { return readOnlineDevices(i, l); };
    ctx.openDeviceAtIndex = [this](int i, const LogFn &l) { return openDeviceAtIndex(i, l); };
    ctx.probeWorkingPath = [this](const std::vector<UsbDeviceInfo> &d, const LogFn &l) {
        return probeWorkingPath(d, l);
    };
    ctx.findIndexByPath = [](const std::vector<UsbDeviceInfo> &d, const std::string &p) {
        return findIndexByPath(d, p);
    };
    ctx.activePath = [this] { return activePath(); };
    ctx.runRemoteOta = [this](const ClientInfo &c, bool a1, bool a2, int *code, std::string *message,
                              const LogFn &l) { return runRemoteOtaForClient(c, a1, a2, code, message, l); };
    ctx.runDongleOta = [this](int i, bool a1, bool a2, const LogFn &l) { return runDongleOta(i, a1, a2, l); };
    ctx.clearOnlineState = [this] {
        std::lock_guard lock(m_devicesMutex);
        m_onlineClients.clear();
    };
    ctx.recordResult = [this, mode](bool success, const LogFn &l) {
        // Matches the check in runAutoUpgrade: only a run that the cooldown can block also counts
        // towards it.
        if (mode == OtaUpgradePolicy::All)
            recordAutoUpgradeResult(success, l);
    };
    ctx.reportError = [this](OtaUpgradePolicy::ErrorCode code, const std::string &message) {
        switch (code) {
        case OtaUpgradePolicy::None:
            return setError(ErrorCode::None, message);
        case OtaUpgradePolicy::InvalidExecuteContext:
            return setError(ErrorCode::InvalidExecuteContext, message);
        case OtaUpgradePolicy::NoMatchedHidDevices:
            return setError(ErrorCode::NoMatchedHidDevices, message);
        case OtaUpgradePolicy::OpenReadOnlineDevicesFailed:
            return setError(ErrorCode::OpenReadOnlineDevicesFailed, message);
        case OtaUpgradePolicy::PrecheckFailed:
            return setError(ErrorCode::PrecheckFailed, message);
        case OtaUpgradePolicy::RemoteOtaFailed:
            return setError(ErrorCode::RemoteOtaFailed, message);
        case OtaUpgradePolicy::DongleOtaFailed:
            return setError(ErrorCode::DongleOtaFailed, message);
        }
        setError(static_cast<ErrorCode>(11), message);
    };

    const std::vector<UsbDeviceInfo> devices = hidDevicesSnapshot();
    ctx.selectedIndex = selectedIndex;
    // An index outside the list is replaced by the position of the last working path, if that is
    // listed: index 3 with two devices becomes 1 when the path stands second. Otherwise the index
    // is passed on as it came, so the policy can receive one that is out of range.
    if (selectedIndex < 0 || selectedIndex >= static_cast<int>(devices.size())) {
        const std::string last = lastOnlinePath();
        if (!last.empty()) {
            const int i = findIndexByPath(devices, last);
            if (i >= 0)
                ctx.selectedIndex = i;
        }
    }
    return ctx;
}

bool OtaUpgradeManager::runAutoUpgrade(int selectedIndex, bool auth1, bool auth2, OtaUpgradePolicy::Mode mode,
                                       const LogFn &log)
{
    setError(ErrorCode::None, std::string());
    // A refusal is not recorded as a failure, so asking again during the wait does not lengthen
    // it, and an open session is left open.
    if (mode == OtaUpgradePolicy::All && !checkCooldown(log)) {
        setError(ErrorCode::BlockedByCooldown, "auto upgrade blocked by cooldown");
        return false;
    }
    // Clears the active path but keeps the last online path, which buildContext needs for its
    // fallback.
    m_sessionLink.closeSession();
    const bool remotes = mode == OtaUpgradePolicy::All || mode == OtaUpgradePolicy::RemoteOnly;
    const bool dongle = mode == OtaUpgradePolicy::All || mode == OtaUpgradePolicy::DongleOnly;
    if (remotes && !loadRemoteFirmware(log)) {
        setError(ErrorCode::RemoteFirmwareNotFound, "remote firmware not found");
        emitLog(log, "Remote firmware not found in firmware directory");
        if (mode == OtaUpgradePolicy::All)
            recordAutoUpgradeResult(false, log);
        return false;
    }
    // Both images are loaded before execute, so a run for both devices that lacks the receiver
    // image ends before the headset phase can begin.
    if (dongle && !loadDongleFirmware(log)) {
        setError(ErrorCode::DongleFirmwareNotFound, "dongle firmware not found");
        emitLog(log, "Dongle firmware not found in firmware directory");
        if (mode == OtaUpgradePolicy::All)
            recordAutoUpgradeResult(false, log);
        return false;
    }
    const OtaUpgradePolicy::ExecuteContext ctx = buildContext(selectedIndex, auth1, auth2, mode);
    // Nothing is recorded after this call: from here the outcome reaches the cooldown only through
    // ctx.recordResult.
    return m_policy.execute(ctx, mode, log);
}

bool OtaUpgradeManager::runAutoUpgrade(int selectedIndex, bool auth1, bool auth2, const LogFn &log)
{
    return runAutoUpgrade(selectedIndex, auth1, auth2, OtaUpgradePolicy::All, log);
}

} // namespace OtaModule
