#pragma once

#include "ota/engine/OtaTimings.h"
#include "ota/engine/OtaUpgradeConfig.h"
#include "ota/engine/UsbDeviceInfo.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace OtaModule {

class OtaUpgradeManager;

// One update run: the engine's configuration first, then what to update
// (0 headsets, 1 receiver, anything else both) and from which images.
struct OtaSessionRunnerConfig : OtaUpgradeConfig
{
    std::int32_t target = 2;
    std::vector<std::uint8_t> preparedRemoteImage;
    std::vector<std::uint8_t> preparedDongleImage;
    std::string donglePathHint;
    bool auth1 = true;
    bool auth2 = true;
};

struct OtaSessionRunnerResult
{
    bool ok = false;
    std::string message;
    // A receiver update ended with the receiver still in its post mode: a
    // later run can finish it.
    bool receiverPostStepPending = false;
    // The receiver's place on the USB bus, once the run had opened it.
    std::string receiverPlace;
    // The receiver at that place answered the mode query: only then does
    // receiverPostStepPending false mean it is in its normal mode. A run
    // that never read it proves nothing about the receiver.
    bool receiverModeRead = false;
};

// The run's refusals, for the failure detail.
inline constexpr const char *kReceiverNotFound = "receiver not found";
inline constexpr const char *kSeveralReceiversWaiting =
    "several receivers wait in their update mode: leave one plugged in and try again";

using OtaProgressFn = std::function<void(int percent)>;

// Blocks for the whole update (at least the two settle waits); never call
// it on the GUI thread. Both callbacks run on the calling thread.
OtaSessionRunnerResult runOtaSession(const OtaSessionRunnerConfig &config, const LogFn &log,
                                     const OtaProgressFn &progress, const OtaTimings &timings = {});

int selectPreferredDongle(OtaUpgradeManager &manager, const std::string &hint, const LogFn &log);
int matchDonglePath(const std::vector<UsbDeviceInfo> &devices, const std::string &hint);
bool parseOtaProgressLine(const std::string &line, int target, int *percent);

} // namespace OtaModule
