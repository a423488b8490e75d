/*
 * Declares the update flow, the context it works through and a few helpers. A caller fills an
 * ExecuteContext and passes it to execute with a Mode; the outcome comes back as the return value
 * and through recordResult, while reportError carries a code and a text. The gate test and the
 * remote recovery are static, so they can be used without a run.
 */
#pragma once

#include "ota/engine/ClientInfo.h"
#include "ota/engine/OtaSessionLink.h"
#include "ota/engine/OtaUpgradeConfig.h"
#include "ota/engine/UsbDeviceInfo.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace OtaModule {

// The decision flow of one automatic update: every online headset in list
// order, then the receiver. It reaches devices and state only through the
// callbacks of its context.
class OtaUpgradePolicy
{
public:
    enum Mode : int { All = 0, RemoteOnly = 1, DongleOnly = 2 };
    // The values follow the order of the stages. None is also what a successful run passes to
    // reportError.
    enum ErrorCode : int {
        None = 0,
        InvalidExecuteContext = 1,
        NoMatchedHidDevices = 2,
        OpenReadOnlineDevicesFailed = 3,
        PrecheckFailed = 4,
        RemoteOtaFailed = 5,
        DongleOtaFailed = 6,
    };
    // Degraded marks a stage that needed a fallback; it does not stop the run by itself.
    enum StageStatus : int { Pending = 0, Success = 1, Failed = 2, Degraded = 3 };

    using Devices = std::vector<UsbDeviceInfo>;
    using Clients = std::vector<ClientInfo>;

    // execute refuses to start unless the session link and all the callbacks are set; the other
    // fields have usable defaults.
    struct ExecuteContext
    {
        // The policy only logs its size and hash. These bytes are not handed to runRemoteOta,
        // which has to get its image elsewhere.
        std::vector<std::uint8_t> remoteImage;
        bool auth1 = true;
        bool auth2 = true;
        // Negative means no selection. Otherwise it is the index to retry when autoOpen fails, and
        // the starting choice for the dongle.
        int selectedIndex = -1;
        // Not owned; it must stay valid for the whole run.
        OtaSessionLink *sessionLink = nullptr;
        int retryPauseMs = 300; // between the precheck recovery reads and the remote recovery reads

        // Must accept null for both pointers, as the recovery steps pass none. A return value of 0
        // ends the run.
        std::function<int(int *matched, int *total)> scanDevices;
        std::function<Clients()> onlineClients;
        std::function<Devices()> hidDevices;
        std::function<bool(const LogFn &)> autoOpen;
        std::function<bool(int, const LogFn &)> readOnlineDevices;
        std::function<bool(int, const LogFn &)> openDeviceAtIndex;
        // Returns a position in the list it is given, or a negative value when no path works.
        std::function<int(const Devices &, const LogFn &)> probeWorkingPath;
        std::function<int(const Devices &, const std::string &)> findIndexByPath;
        std::function<std::string()> activePath;
        // The two flags are auth1 and auth2, in that order; the pointers take the error code and
        // the reason on failure.
        std::function<bool(const ClientInfo &, bool, bool, int *, std::string *, const LogFn &)> runRemoteOta;
        std::function<bool(int, bool, bool, const LogFn &)> runDongleOta;
        std::function<void()> clearOnlineState;
        std::function<void(bool success, const LogFn &)> recordResult;
        std::function<void(ErrorCode, const std::string &)> reportError;
    };

    bool execute(const ExecuteContext &ctx, Mode mode, const LogFn &log) const;

    static bool isGateSatisfied(Mode mode, bool dongleOnline, int remoteCount);
    static void logGateBlocked(Mode mode, const LogFn &log);

    static void recoverRemoteSession(OtaSessionLink &link, const std::function<void()> &rescan,
                                     const std::function<Devices()> &hidDevices,
                                     const std::function<bool(int, const LogFn &)> &openDeviceAtIndex,
                                     const std::function<bool(int, const LogFn &)> &readOnlineDevices,
                                     const std::function<int(const Devices &, const LogFn &)> &probeWorkingPath,
                                     const std::function<int(const Devices &, const std::string &)> &findIndexByPath,
                                     const LogFn &log, int readPauseMs = 300);

private:
    bool runRemotes(const ExecuteContext &ctx, Mode mode, const Clients &clients, int remoteCount,
                    const LogFn &log) const;
    bool runDongle(const ExecuteContext &ctx, const LogFn &log) const;
    bool precheck(const ExecuteContext &ctx, Mode mode, Clients &clients, int &remoteCount, bool &dongleOnline,
                  StageStatus &status, const LogFn &log) const;
};

int countOnlineClients(const std::vector<ClientInfo> &clients, bool *dongleOnline, int *remoteCount);
std::uint32_t fnv1a32(const std::vector<std::uint8_t> &bytes);
const char *stageStatusName(OtaUpgradePolicy::StageStatus status);

} // namespace OtaModule
