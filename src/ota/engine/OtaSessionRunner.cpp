/*
 * Runs one firmware update on the calling thread and returns its outcome. The run settles which
 * receiver it may touch, opens it, waits for the radio link, checks the images and then hands over
 * to the manager's automatic upgrade. Progress has no channel of its own: log lines are also
 * parsed for a fraction, which becomes a percentage. The order matters: a moved receiver's place
 * must be bound before the scan that picks the device, and cancellation is asked again after the
 * waits.
 */
#include "ota/engine/OtaSessionRunner.h"

#include "ota/engine/OtaLog.h"
#include "ota/engine/OtaStartGate.h"
#include "ota/engine/OtaUpgradeManager.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <thread>

namespace OtaModule {

namespace {

OtaUpgradePolicy::Mode modeOf(int target)
{
    if (target == 0)
        return OtaUpgradePolicy::RemoteOnly;
    if (target == 1)
        return OtaUpgradePolicy::DongleOnly;
    return OtaUpgradePolicy::All;
}

// Brings different spellings of one device path to the same text, so that A\B and a/b compare
// equal; both sides of a comparison must go through it.
std::string pathForm(std::string path)
{
    for (char &c : path)
        if (c == '\\')
            c = '/';
    return asciiLower(std::move(path));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool toInt(const std::string &digits, long long *out)
{
    // An empty text would give 0, so the caller rules it out. The bound is tested after each
    // digit, which keeps v from overflowing, and *out is written on success only.
    long long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > INT_MAX)
            return false;
    }
    *out = v;
    return true;
}

// Ends early once the update was cancelled: nothing waits for the radio then.
void sleepMs(int ms, const std::shared_ptr<OtaStartGate> &gate)
{
    // Sleeps in slices of at most 10 ms so that a cancellation is noticed soon: 25 ms become about
    // 10, 10 and 5. A negative wait counts as 0.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, ms));
    while (std::chrono::steady_clock::now() < end && !(gate && gate->isCancelled()))
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(10), end - std::chrono::steady_clock::now()));
}

// The receiver a run names by its path is listed: at that path, or as the
// one interface of the model that carries its token. A post-mode node of
// the model counts too, so that the token never points at a second
// receiver while the named one waits in its post mode.
bool namedReceiverListed(const OtaUpgradeConfig &config, const std::string &hint)
{
    std::vector<UsbDeviceInfo> listed;
    for (const UsbDeviceInfo &d : OtaExecutor::listHidDevices()) {
        const std::string p = asciiLower(d.devicePath);
        if (p.find(asciiLower(config.targetHint)) != std::string::npos
            || p.find(asciiLower(config.postModeHint)) != std::string::npos)
            listed.push_back(d);
    }
    return matchDonglePath(listed, hint) >= 0;
}

} // namespace

// Turns the last fraction of a log line into a percentage for the chosen target; *percent keeps
// its value when the result is false. With target 2 the headset phase fills 0 to 50 and the
// receiver phase 50 to 100: "Remote OTA progress 30/60" gives 30 * 50 / 60 = 25, and the same
// fraction in a "Dongle OTA" line gives 75.
bool parseOtaProgressLine(const std::string &line, int target, int *percent)
{
    if (!percent || line.size() < 8 || line.find("progress") == std::string::npos)
        return false;
    const std::size_t slash = line.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == line.size())
        return false;
    std::size_t begin = slash;
    while (begin > 0 && isDigit(line[begin - 1]))
        --begin;
    std::size_t end = slash + 1;
    while (end < line.size() && isDigit(line[end]))
        ++end;
    const std::string numerator = line.substr(begin, slash - begin);
    const std::string denominator = line.substr(slash + 1, end - slash - 1);
    long long value = 0, total = 0;
    if (numerator.empty() || denominator.empty() || !toInt(numerator, &value) || !toInt(denominator, &total))
        return false;
    if (total < 1)
        return false;
    // A count past its total, such as 70/60, is held at the end of its phase.
    value = std::min(value, total);
    long long scale = 100, offset = 0;
    const bool dongle = line.find("Dongle OTA") != std::string::npos;
    const bool remote = line.find("Remote OTA") != std::string::npos;
    if (target == 2) {
        if (dongle)
            scale = 50, offset = 50;
        else if (remote)
            scale = 50;
        else
            return false;
    } else if (target == 0) {
        if (!remote)
            return false;
    } else if (!dongle) {
        return false;
    }
    *percent = static_cast<int>(std::clamp(value * scale / total + offset, 0LL, 100LL));
    return true;
}

// Returns an index into devices, or -1 when nothing matches or the match is ambiguous. For a hint
// with &mi_02 in it the token is those six characters; two devices that carry it, neither at the
// exact path, give -1 instead of a guess.
int matchDonglePath(const std::vector<UsbDeviceInfo> &devices, const std::string &hint)
{
    if (hint.empty())
        return -1;
    const std::string h = pathForm(hint);
    const std::size_t mi = h.find("&mi_");
    const std::string token = mi == std::string::npos ? std::string() : h.substr(mi, 6);
    // The exact path first: another receiver of the same model shares the
    // interface token, so the token alone counts only when one path has it.
    int byToken = -1;
    int tokenHits = 0;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string p = pathForm(devices[i].devicePath);
        if (p == h)
            return static_cast<int>(i);
        if (!token.empty() && p.find("&mi_") != std::string::npos && p.find(token) != std::string::npos) {
            byToken = static_cast<int>(i);
            ++tokenHits;
        }
    }
    return tokenHits == 1 ? byToken : -1;
}

int selectPreferredDongle(OtaUpgradeManager &manager, const std::string &hint, const LogFn &log)
{
    // The scan comes first because the returned index counts only against the list taken right
    // after it; a later scan may shift the positions.
    manager.enumerateMatchedHidDevices();
    const int index = matchDonglePath(manager.hidDevicesSnapshot(), hint);
    if (index < 0) {
        if (!hint.empty())
            emitLog(log, "No dongle path match for hint=" + hint + ", fallback auto-open");
        return -1;
    }
    emitLog(log, "Prefer dongle openIndex=" + std::to_string(index) + " hint=" + hint);
    return index;
}

OtaSessionRunnerResult runOtaSession(const OtaSessionRunnerConfig &config, const LogFn &log,
                                     const OtaProgressFn &progress, const OtaTimings &timings)
{
    OtaSessionRunnerResult result;
    const OtaUpgradePolicy::Mode mode = modeOf(config.target);
    // A line goes to the caller's log first and then, if it holds a fraction for this target, to
    // the progress callback. Code that passes log instead of runLog to the manager would lose the
    // progress.
    const LogFn runLog = [&](const std::string &line) {
        if (log)
            log(line);
        int percent = 0;
        if (progress && parseOtaProgressLine(line, config.target, &percent))
            progress(percent);
    };

    OtaUpgradeManager manager(static_cast<const OtaUpgradeConfig &>(config), timings);
    manager.setAcceptPostModeInterfaces(mode == OtaUpgradePolicy::DongleOnly);
    manager.resetFirmware();
    if (!config.preparedRemoteImage.empty())
        manager.setPreparedRemoteFirmware(config.preparedRemoteImage);
    if (!config.preparedDongleImage.empty())
        manager.setPreparedDongleFirmware(config.preparedDongleImage);

    const std::function<bool()> cancelled = [gate = config.startGate] { return gate && gate->isCancelled(); };
    if (mode == OtaUpgradePolicy::DongleOnly && !config.receiverPlace.empty()) {
        // Nothing at the recorded place: a receiver in its post mode may have
        // been plugged into another port.
        manager.enumerateMatchedHidDevices();
        if (manager.hidDevicesSnapshot().empty()) {
            std::string found;
            switch (OtaUpgradeManager::findWaitingReceiver(static_cast<const OtaUpgradeConfig &>(config), &found,
                                                           cancelled)) {
            case OtaUpgradeManager::WaitingReceiver::Several:
                result.message = kSeveralReceiversWaiting;
                return result;
            case OtaUpgradeManager::WaitingReceiver::None:
                result.message = cancelled() ? "update cancelled" : kReceiverNotFound;
                return result;
            case OtaUpgradeManager::WaitingReceiver::Moved:
                emitLog(runLog, "Receiver found in its post mode at another place on the bus");
                // Rebinding must come before the scan in selectPreferredDongle, which would
                // otherwise still look at the old place.
                manager.bindReceiverPlace(found);
                break;
            case OtaUpgradeManager::WaitingReceiver::AtPlace:
                break;
            }
        }
    }
    int index = selectPreferredDongle(manager, config.donglePathHint, runLog);
    // A run that names its receiver updates that one or none; only a run
    // that names none takes the first receiver of the model.
    if (mode == OtaUpgradePolicy::DongleOnly && config.receiverPlace.empty() && !config.donglePathHint.empty()
        && (index < 0 || !namedReceiverListed(config, config.donglePathHint))) {
        emitLog(runLog, "Named receiver not listed: " + config.donglePathHint);
        result.message = kReceiverNotFound;
        return result;
    }
    if (mode == OtaUpgradePolicy::DongleOnly && !config.receiverPlace.empty() && manager.hidDevicesSnapshot().empty()) {
        result.message = kReceiverNotFound;
        return result;
    }
    bool opened = false;
    if (index >= 0) {
        opened = manager.openDeviceAtIndex(index, runLog) && manager.readOnlineDevices(index, runLog);
        if (!opened)
            emitLog(runLog, "Preferred path open/read failed, fallback auto-open");
    }
    if (!opened) {
        if (!manager.autoOpen(runLog)) {
            result.message = "failed to open/read online devices";
            return result;
        }
        // autoOpen returns no index, so it is looked up by the active path; a negative answer
        // becomes 0.
        index = std::max(0, OtaUpgradeManager::findIndexByPath(manager.hidDevicesSnapshot(), manager.activePath()));
    }

    // A receiver update stays with the receiver opened now: the scans of the
    // run see nothing elsewhere on the bus.
    if (mode != OtaUpgradePolicy::RemoteOnly && manager.receiverPlace().empty())
        manager.bindReceiverPlace(OtaUpgradeManager::placeOf(manager.activePath()));

    emitLog(runLog, "BLE settle before upgrade ms=" + std::to_string(timings.settleBeforeUpgradeMs));
    sleepMs(timings.settleBeforeUpgradeMs, config.startGate);
    // The results of both reads are ignored: a failed read here does not end the run.
    manager.readOnlineDevices(index, runLog);
    sleepMs(timings.settleSecondReadMs, config.startGate);
    manager.readOnlineDevices(index, runLog);

    // A cancelled gate also cuts both waits short, so this point is reached soon and the run stops
    // before the images are prepared.
    if (config.startGate && config.startGate->isCancelled()) {
        result.message = "update cancelled";
        return result;
    }
    if (!manager.prepareFirmware(runLog)) {
        result.message = "firmware package invalid or not found";
        return result;
    }
    // This closes the session opened above and clears the active path, so the index and the
    // manager's remembered state are what carries over. The manager is new for each run, so no
    // cooldown from an earlier run can block it.
    result.ok = manager.runAutoUpgrade(index, config.auth1, config.auth2, mode, runLog);
    // Copied on success and failure alike: the manager ends with this function, and a later run
    // needs these values to finish an interrupted receiver update.
    result.receiverPostStepPending = manager.receiverPostStepPending();
    result.receiverModeRead = manager.receiverModeRead();
    result.receiverPlace = manager.receiverPlace();
    if (!result.ok) {
        result.message = manager.lastErrorMessage();
        if (result.message.empty())
            result.message = "ota upgrade failed";
    }
    return result;
}

} // namespace OtaModule
