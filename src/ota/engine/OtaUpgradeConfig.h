#pragma once

#include <functional>
#include <string>

namespace OtaModule {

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
};

} // namespace OtaModule
