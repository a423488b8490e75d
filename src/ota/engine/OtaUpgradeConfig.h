#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace OtaModule {

class OtaStartGate;

// The engine's sink of plain UTF-8 lines.
using LogFn = std::function<void(const std::string &)>;

struct OtaUpgradeConfig
{
    std::string targetHint = "vid_3654&pid_4a55";
    std::string firmwareDir = "firmware";
    std::string postModeHint = "vid_3654";
    int postModeReopenAttempts = 5;
    int postModeReopenIntervalMs = 2000;
    int cooldownBaseMs = 2000;
    int cooldownMaxMs = 30000;
    // A receiver update binds to one receiver by its place on the USB bus:
    // an earlier run's place, or empty to take the one of the receiver
    // opened now.
    std::string receiverPlace;
    // Places where other receivers' updates are recorded: a receiver found
    // in its post mode there is not the one of this run.
    std::vector<std::string> otherRecordedPlaces;
    // Called with the receiver's place before anything can switch its mode;
    // false (the record could not be written) stops the update there.
    std::function<bool(const std::string &place)> recordReceiverPlace;
    // Asked right before the first update frame; a cancelled gate ends the
    // run there, with the device unchanged.
    std::shared_ptr<OtaStartGate> startGate;
};

} // namespace OtaModule
