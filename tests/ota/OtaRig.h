#pragma once

// The real libcorant with the simulated receiver beneath it, and short
// waits for the firmware coordination. The handshake uses the library's
// default values on both sides.

#include "CorantTestSupport.h"

#include "ota/engine/OtaSessionRunner.h"
#include "ota/engine/OtaTimings.h"
#include "ota/engine/OtaUpgradeConfig.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OtaTest {

constexpr int kReceiverChannel = 2;
constexpr std::uint16_t kReceiverVid = 0x0124, kReceiverPid = 0xEF01;

inline OtaModule::OtaTimings fastOtaTimings()
{
    OtaModule::OtaTimings t;
    t.settleBeforeUpgradeMs = 10;
    t.settleSecondReadMs = 10;
    t.precheckRetryPauseMs = 5;
    t.recoveryReadPauseMs = 5;
    t.firstPhaseDelayMs = 40;
    t.nextPhaseDelayMs = 20;
    t.headsetRestartWaitMs = 60;
    t.recoveryWorkerDelayMs = 10;
    return t;
}

inline std::vector<std::uint8_t> makeImage(std::size_t n, std::uint32_t seed = 0x5eed)
{
    std::vector<std::uint8_t> image(n);
    for (auto &b : image) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return image;
}

inline SimReceiver::Headset headset(int id, const std::string &name)
{
    SimReceiver::Headset h;
    h.id = id;
    h.name = name;
    h.address = {{std::uint8_t(id), 0x22, 0x33, 0x44, 0x55, 0x66}};
    return h;
}

inline SimReceiver::UpdateTarget target(std::size_t imageSize)
{
    SimReceiver::UpdateTarget t;
    t.imageSize = static_cast<std::uint32_t>(imageSize);
    t.fileInfoOffset = 16;
    t.fileInfoLength = 8;
    t.plan.blockSizes = {1006};
    return t;
}

// A receiver under the ids the headset link knows it by, with headsets 1
// and 3 online by default; every channel takes an image of imageSize bytes.
inline SimReceiver::Config receiverConfig(std::size_t imageSize, std::vector<SimReceiver::Headset> headsets = {})
{
    SimReceiver::Config c;
    c.vendorId = kReceiverVid;
    c.productId = kReceiverPid;
    c.headsets = headsets.empty() ? std::vector<SimReceiver::Headset>{headset(1, "Alpha"), headset(3, "Bravo")}
                                  : std::move(headsets);
    for (const auto &h : c.headsets)
        c.targets[h.id] = target(imageSize);
    c.targets[kReceiverChannel] = target(imageSize);
    return c;
}

inline OtaModule::OtaUpgradeConfig engineConfig()
{
    OtaModule::OtaUpgradeConfig c;
    c.targetHint = "vid_0124&pid_ef01";
    c.firmwareDir = "__no_firmware_folder__";
    c.postModeReopenIntervalMs = 50;
    c.postModeReopenAttempts = 40;
    return c;
}

// Collects lines from any thread.
struct LogLines
{
    mutable std::mutex mutex;
    std::vector<std::string> lines;

    OtaModule::LogFn sink()
    {
        return [this](const std::string &l) {
            std::lock_guard lock(mutex);
            lines.push_back(l);
        };
    }
    std::vector<std::string> all() const
    {
        std::lock_guard lock(mutex);
        return lines;
    }
    bool has(const std::string &line) const
    {
        const auto l = all();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    int count(const std::string &prefix) const
    {
        const auto l = all();
        return int(std::count_if(l.begin(), l.end(), [&](const std::string &s) { return s.rfind(prefix, 0) == 0; }));
    }
    // Whether the lines hold `wanted` in this order (others may stand between).
    bool inOrder(const std::vector<std::string> &wanted) const
    {
        std::size_t at = 0;
        for (const std::string &l : all())
            if (at < wanted.size() && l == wanted[at])
                ++at;
        return at == wanted.size();
    }
    int indexOf(const std::string &line) const
    {
        const auto l = all();
        const auto it = std::find(l.begin(), l.end(), line);
        return it == l.end() ? -1 : int(it - l.begin());
    }
};

} // namespace OtaTest
