// Finding, opening and reading the receiver's interface; reopening it after
// its mode switch.
#include "ota/engine/OtaFormat.h"
#include "ota/engine/OtaLog.h"
#include "ota/engine/OtaUpgradeManager.h"
#include "platform/UsbPlacement.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace OtaModule {

namespace {

// The normal ids of the devices KAVRO talks to; a post-mode hint that names
// only a vendor matches these too.
const char *const kKnownDeviceKeys[] = {"vid_3654&pid_4a55", "vid_0124&pid_ef01"};

// Matches regardless of case, so a hint written "vid_3654" finds "VID_3654" in a path. An empty
// hint matches nothing; without that check find would report position 0 and every path would
// match.
bool pathHas(const std::string &path, const std::string &hint)
{
    return !hint.empty() && asciiLower(path).find(asciiLower(hint)) != std::string::npos;
}

// Another of KAVRO's devices, not the one being updated.
bool isOtherKnownDevice(const std::string &path, const std::string &targetHint)
{
    // A key counts against the path only if the target hint does not contain that whole key. With
    // the target "vid_3654&pid_4a55", a path holding "vid_0124&pid_ef01" is another device, while
    // one holding the target's own key is not. A target hint naming just a vendor contains neither
    // key, so both known devices then count as others.
    for (const char *key : kKnownDeviceKeys)
        if (pathHas(path, key) && !pathHas(targetHint, key))
            return true;
    return false;
}

// Compares whole paths exactly, case included, unlike pathHas. The reopen and restart loops use it
// to tell whether a node is still present in a fresh listing.
bool listed(const std::vector<UsbDeviceInfo> &devices, const std::string &path)
{
    return std::any_of(devices.begin(), devices.end(), [&](const UsbDeviceInfo &d) { return d.devicePath == path; });
}

} // namespace

// Takes effect at the next enumerateMatchedHidDevices; the list already matched is not changed.
// Even when set, post-mode nodes are added only if a receiver place is bound.
void OtaUpgradeManager::setAcceptPostModeInterfaces(bool accept)
{
    m_acceptPostMode = accept;
}

std::string OtaUpgradeManager::placeOf(const std::string &path)
{
    const std::shared_ptr<Platform::UsbPlacement> placement = Platform::usbPlacement();
    // An empty string means the place is unknown, which includes having no placement service.
    // Callers must treat it as no match, never as a place that two devices could share.
    return placement ? placement->placeOf(path) : std::string();
}

std::string OtaUpgradeManager::receiverPlace() const
{
    std::lock_guard lock(m_pathMutex);
    return m_receiverPlace;
}

// From here on enumeration, reopening and the restart wait accept nodes at this place and no
// others. Binding an empty string lifts the restriction in enumeration, but makes atReceiverPlace
// refuse every path.
void OtaUpgradeManager::bindReceiverPlace(const std::string &place)
{
    std::lock_guard lock(m_pathMutex);
    m_receiverPlace = place;
}

bool OtaUpgradeManager::atReceiverPlace(const std::string &path) const
{
    const std::string place = receiverPlace();
    // The empty check comes first because an unbound manager and a device of unknown place would
    // otherwise compare equal.
    return !place.empty() && placeOf(path) == place;
}

// Gives -1 if the node cannot be opened, otherwise the receiver's answer, which callers read as:
// below zero no answer, zero normal mode, above zero post mode. The node is not closed here, so a
// caller that goes on with the device can use it at once and the others close the executor
// themselves.
int OtaUpgradeManager::modeAt(const std::string &path)
{
    if (!m_executor.open(path))
        return -1;
    return m_executor.readReceiverMode();
}

bool OtaUpgradeManager::postModeReceiverListed(const OtaUpgradeConfig &config)
{
    if (config.receiverPlace.empty())
        return false;
    // The probe has an executor of its own, so opening candidates does not disturb a device that
    // another manager holds open.
    OtaUpgradeManager probe(config);
    for (const UsbDeviceInfo &d : filterHidDevicesByHint(OtaExecutor::listHidDevices(), config.postModeHint)) {
        // Under its normal ids it is the headset link's, and not in post mode.
        if (pathHas(d.devicePath, config.targetHint) || isOtherKnownDevice(d.devicePath, config.targetHint))
            continue;
        // The place is compared before the mode is asked, so a device elsewhere on the bus is not
        // opened.
        if (probe.atReceiverPlace(d.devicePath) && probe.modeAt(d.devicePath) > 0)
            return true;
    }
    return false;
}

// Looks first for a post-mode receiver at the recorded place, and only if nothing sits there for a
// single one somewhere else. The place is written for AtPlace and Moved alone; for None and
// Several the caller's string stays as it was. A null place is allowed.
OtaUpgradeManager::WaitingReceiver OtaUpgradeManager::findWaitingReceiver(const OtaUpgradeConfig &config,
                                                                          std::string *place,
                                                                          const std::function<bool()> &cancelled)
{
    if (config.receiverPlace.empty())
        return WaitingReceiver::None;
    OtaUpgradeManager probe(config);
    const std::vector<UsbDeviceInfo> all = OtaExecutor::listHidDevices();
    // A device at the recorded place is the receiver, whatever it answers:
    // only a place left empty sends the look elsewhere.
    const bool placeHeld = std::any_of(all.begin(), all.end(), [&](const UsbDeviceInfo &d) {
        // Checked over the whole listing and not just the nodes matching the post-mode hint, so a
        // receiver back under its normal ids still holds its place and stops another one from
        // being taken for it.
        return placeOf(d.devicePath) == config.receiverPlace;
    });
    std::vector<std::string> elsewhere;
    for (const UsbDeviceInfo &d : filterHidDevicesByHint(all, config.postModeHint)) {
        // Asked again before each candidate because the mode query below has to open the device. A
        // cancelled look reports None even if a receiver was already found elsewhere.
        if (cancelled && cancelled())
            return WaitingReceiver::None;
        // Under its normal ids it is the headset link's, and not in post mode.
        if (pathHas(d.devicePath, config.targetHint) || isOtherKnownDevice(d.devicePath, config.targetHint))
            continue;
        const std::string at = placeOf(d.devicePath);
        // Skips nodes that cannot be told apart by place, nodes away from a recorded place that is
        // occupied, places recorded for other receivers, and places already counted. The last
        // matters when one receiver shows several interfaces: two answering nodes at one place
        // give one entry and the result Moved, while two nodes at different places give two
        // entries and Several.
        if (at.empty() || (placeHeld && at != config.receiverPlace)
            || std::find(config.otherRecordedPlaces.begin(), config.otherRecordedPlaces.end(), at)
                   != config.otherRecordedPlaces.end()
            || std::find(elsewhere.begin(), elsewhere.end(), at) != elsewhere.end())
            continue;
        if (probe.modeAt(d.devicePath) <= 0)
            continue;
        if (at == config.receiverPlace) {
            probe.m_executor.close();
            if (place)
                *place = at;
            return WaitingReceiver::AtPlace;
        }
        elsewhere.push_back(at);
    }
    probe.m_executor.close();
    if (placeHeld)
        return WaitingReceiver::None;
    // With two or more candidates there is no way to tell which one was being updated, so none is
    // chosen.
    if (elsewhere.size() > 1)
        return WaitingReceiver::Several;
    if (elsewhere.empty())
        return WaitingReceiver::None;
    if (place)
        *place = elsewhere.front();
    return WaitingReceiver::Moved;
}

// Rebuilds the list that device indexes refer to, so an index from before this call may now mean
// another device. Returns the number of all listed devices first and the number of matches second.
std::pair<int, int> OtaUpgradeManager::enumerateMatchedHidDevices()
{
    const OtaUpgradeConfig config = configSnapshot();
    const std::vector<UsbDeviceInfo> all = OtaExecutor::listHidDevices();
    std::vector<UsbDeviceInfo> matched = filterHidDevicesByHint(all, config.targetHint);
    // A receiver left in post mode is taken only when the run knows its place.
    if (m_acceptPostMode && !receiverPlace().empty())
        for (const UsbDeviceInfo &d : filterHidDevicesByHint(all, config.postModeHint))
            if (!listed(matched, d.devicePath) && !isOtherKnownDevice(d.devicePath, config.targetHint))
                matched.push_back(d);
    // Bound to one receiver: nothing elsewhere on the bus is a candidate,
    // whatever its ids.
    if (!receiverPlace().empty())
        matched.erase(std::remove_if(matched.begin(), matched.end(),
                                     [&](const UsbDeviceInfo &d) { return !atReceiverPlace(d.devicePath); }),
                      matched.end());
    // Counted before the list is moved into the member, after which matched no longer holds it.
    // The place lookups are finished by now, so m_pathMutex is not taken while m_devicesMutex is
    // held.
    const int hits = static_cast<int>(matched.size());
    std::lock_guard lock(m_devicesMutex);
    m_matchedDevices = std::move(matched);
    return {static_cast<int>(all.size()), hits};
}

// The index refers to the list of the last enumeration. The active path changes only after the
// open has succeeded, so on failure it still names the earlier device.
bool OtaUpgradeManager::openDeviceAtIndex(int index, const LogFn &log)
{
    const std::vector<UsbDeviceInfo> devices = hidDevicesSnapshot();
    if (index < 0 || index >= static_cast<int>(devices.size())) {
        emitLog(log, "Open failed: no device selected");
        return false;
    }
    const std::string &path = devices[static_cast<std::size_t>(index)].devicePath;
    if (!m_executor.open(path)) {
        emitLog(log, "Open failed: CreateExecutorHandle returned null");
        return false;
    }
    const std::string previous = activePath();
    if (!previous.empty() && previous != path)
        emitLog(log, "Switched active HID path to index " + std::to_string(index));
    setActivePath(path);
    emitLog(log, "Device opened (index " + std::to_string(index) + ")");
    return true;
}

// Success means the read ran without error, not that a headset is online: the client list may be
// empty, which is why callers also look at onlineClientsSnapshot. On failure the earlier client
// list is kept.
bool OtaUpgradeManager::readOnlineDevices(int index, const LogFn &log)
{
    std::string wanted;
    {
        std::lock_guard lock(m_devicesMutex);
        if (index >= 0 && index < static_cast<int>(m_matchedDevices.size()))
            wanted = m_matchedDevices[static_cast<std::size_t>(index)].devicePath;
    }
    // An index outside the list leaves wanted empty, and then a device that is already open is
    // used as it is. probeWorkingPath relies on this when it passes -1 after opening a path
    // directly. If nothing is open, the same index makes openDeviceAtIndex fail.
    if ((!wanted.empty() && wanted != activePath()) || !m_executor.isOpen()) {
        if (!openDeviceAtIndex(index, log))
            return false;
    }
    // Shared with the refresh handler, which fills it while the tasks run. Each refresh replaces
    // the whole list, so the last one counts; with no refresh it stays empty.
    auto received = std::make_shared<std::vector<ClientInfo>>();
    OtaExecutor::ReadOnlineHandlers handlers;
    handlers.onDongleInfo = [log](std::uint32_t sdk, std::uint16_t vid, std::uint16_t pid, std::uint16_t pidv) {
        emitLog(log, "Dongle info sdk=0x" + formatHexWidth(static_cast<int>(sdk), 8) + " vid=0x"
                         + formatHexWidth(vid, 4) + " pid=0x" + formatHexWidth(pid, 4) + " pidv=0x"
                         + formatHexWidth(pidv, 4));
    };
    handlers.onRefreshClientInfo = [received](const std::vector<ClientInfo> &clients) { *received = clients; };
    handlers.onError = [log](int code, const std::string &text) {
        emitLog(log, "Read online devices failed(" + std::to_string(code) + "): " + text);
    };
    if (!m_executor.submitReadOnline(handlers)) {
        emitLog(log, "Read online devices task failed");
        return false;
    }
    const OtaExecutor::RunResult result = m_executor.runAllTasks();
    if (!result.ok) {
        emitLog(log, "Read online devices failed: "
                         + (result.errorMessage.empty() ? std::string("sdk callback reported error")
                                                        : result.errorMessage));
        return false;
    }
    std::string onlinePath;
    {
        std::lock_guard lock(m_devicesMutex);
        m_onlineClients = *received;
        if (!received->empty() && index >= 0 && index < static_cast<int>(m_matchedDevices.size()))
            onlinePath = m_matchedDevices[static_cast<std::size_t>(index)].devicePath;
    }
    // Called after m_devicesMutex is released, and only when at least one client was online, so an
    // empty read does not replace the last path that worked.
    if (!onlinePath.empty())
        setLastOnlinePath(onlinePath);
    return true;
}

bool OtaUpgradeManager::autoOpen(const LogFn &log)
{
    const std::vector<UsbDeviceInfo> devices = hidDevicesSnapshot();
    const int n = static_cast<int>(devices.size());
    for (int i = 0; i < n; ++i) {
        emitLog(log, "Trying HID path " + std::to_string(i + 1) + " / " + std::to_string(n) + " ...");
        // The open has set the active path, so readOnlineDevices normally finds the right device
        // and does not open it twice. The first path with a headset online wins; if none has one,
        // the last path opened stays active.
        if (openDeviceAtIndex(i, log) && readOnlineDevices(i, log) && !onlineClientsSnapshot().empty())
            return true;
    }
    return false;
}

// Returns a position in candidates, not in the manager's own list. If candidate 0 is entry 3 of
// the manager's list, entry 3 is opened and 0 is returned.
int OtaUpgradeManager::probeWorkingPath(const std::vector<UsbDeviceInfo> &candidates, const LogFn &log)
{
    const int n = static_cast<int>(candidates.size());
    for (int i = 0; i < n; ++i) {
        const UsbDeviceInfo &c = candidates[static_cast<std::size_t>(i)];
        emitLog(log, "Probe HID path " + std::to_string(i + 1) + " / " + std::to_string(n) + " ...");
        const int k = findIndexByPath(hidDevicesSnapshot(), c.devicePath);
        if (k < 0) {
            if (!m_executor.open(c.devicePath))
                continue;
            setActivePath(c.devicePath);
            emitLog(log, "Opened probe path directly (not in latest manager snapshot)");
        } else if (!openDeviceAtIndex(k, log)) {
            continue;
        }
        if (readOnlineDevices(k, log) && !onlineClientsSnapshot().empty()) {
            // Set here as well because for k = -1 readOnlineDevices has no list entry from which
            // to record the path.
            setLastOnlinePath(c.devicePath);
            return i;
        }
    }
    return -1;
}

int OtaUpgradeManager::findIndexByPath(const std::vector<UsbDeviceInfo> &devices, const std::string &path)
{
    if (path.empty())
        return -1;
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].devicePath == path)
            return static_cast<int>(i);
    return -1;
}

// On success the executor is left open on the post-mode node and the active path names it, ready
// for the post stage. On failure m_switchRefused tells a receiver that stayed in its normal mode
// from one that was not found.
bool OtaUpgradeManager::reopenPostModeDevice(const LogFn &log)
{
    const OtaUpgradeConfig config = configSnapshot();
    // Only the receiver's own place counts, and there only a node that
    // answers the mode query as in post mode: the node open before the
    // switch may linger a moment, silent, and another receiver of the model
    // or another device of the vendor may match the hint too.
    const std::string previous = activePath();
    bool previousGone = previous.empty();
    m_switchRefused = false;
    for (int attempt = 0; attempt < config.postModeReopenAttempts; ++attempt) {
        const std::vector<UsbDeviceInfo> all = OtaExecutor::listHidDevices();
        // Once the old node has been missing from one listing this stays true. If the same path
        // turns up again later it is a new arrival and may be queried, whereas before that it is
        // skipped.
        previousGone = previousGone || !listed(all, previous);
        for (const UsbDeviceInfo &d : all) {
            const bool normalIds = pathHas(d.devicePath, config.targetHint);
            if ((!previousGone && d.devicePath == previous) || !atReceiverPlace(d.devicePath)
                || (!normalIds && !pathHas(d.devicePath, config.postModeHint)))
                continue;
            const int mode = modeAt(d.devicePath);
            if (mode == 0 && previousGone) {
                // Back in its normal mode: the switch never took (unplugged
                // at the command). Nothing of the main image was sent.
                m_switchRefused = true;
                m_executor.close();
                return false;
            }
            // Covers a silent node, and a normal-mode answer given while the old node is still
            // listed; neither settles anything yet, so the search goes on.
            if (mode <= 0)
                continue;
            setActivePath(d.devicePath);
            setLastOnlinePath(d.devicePath);
            emitLog(log, "Reopened post mode device");
            return true;
        }
        m_executor.close();
        // A negative interval counts as zero. The longest wait is about attempts times interval
        // plus the queries: 20 attempts at 500 ms make some 10 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, config.postModeReopenIntervalMs)));
    }
    return false;
}

bool OtaUpgradeManager::awaitReceiverRestart(const std::string &postPath, const LogFn &log)
{
    // The finishing command is never answered: the update counts only once
    // the post-mode node has gone and the same receiver is back at its place
    // under its own ids, answering as in its normal mode.
    const OtaUpgradeConfig config = configSnapshot();
    for (int attempt = 0; attempt < config.postModeReopenAttempts; ++attempt) {
        const std::vector<UsbDeviceInfo> all = OtaExecutor::listHidDevices();
        // Both conditions must hold in the same listing: the post-mode node absent and the
        // receiver answering 0. Unlike in reopenPostModeDevice, an earlier absence is not
        // remembered.
        if (!listed(all, postPath)) {
            for (const UsbDeviceInfo &d : filterHidDevicesByHint(all, config.targetHint)) {
                if (!atReceiverPlace(d.devicePath) || modeAt(d.devicePath) != 0)
                    continue;
                // The executor is closed on success too, so whoever talks to the receiver next has
                // to open it again.
                m_executor.close();
                emitLog(log, "Dongle restarted out of post mode");
                return true;
            }
        }
        m_executor.close();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, config.postModeReopenIntervalMs)));
    }
    return false;
}

} // namespace OtaModule
