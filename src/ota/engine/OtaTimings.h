#pragma once

namespace Platform {
class MonotonicClock;
}

namespace OtaModule {

// Every fixed wait of the firmware coordination, so that tests can shorten
// them; the defaults are the real values.
struct OtaTimings
{
    int settleBeforeUpgradeMs = 2500; // radio link between receiver and headset
    int settleSecondReadMs = 1500;
    int precheckRetryPauseMs = 300;
    int recoveryReadPauseMs = 300;
    int firstPhaseDelayMs = 2500;
    int nextPhaseDelayMs = 1500;
    int headsetRestartWaitMs = 3000;
    int recoveryWorkerDelayMs = 450;
    int recoveryPromptIdleMs = 900000;
    const Platform::MonotonicClock *clock = nullptr; // null: the system's steady clock
};

} // namespace OtaModule
