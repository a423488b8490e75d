#pragma once

// Every timer and window of the HID protocol service in one place; tests
// shorten them. Windows (throttle, duplicate prime) are measured on the
// service's monotonic clock, the rest are event-loop timers.
struct HidProtocolServiceTimings
{
    int autoProbeDelayMs = 1200;         // first enumeration after construction
    int connectThrottleMs = 500;         // at most one automatic connect attempt per window
    int duplicatePrimeWindowMs = 2000;   // a second connection event of a primed device within it is ignored
    int validationTimeoutMs = 3000;      // identity answers must be complete by then
    int heartbeatIntervalMs = 1500;      // handed to the protocol handler at every prime
    int heartbeatFallbackMs = 2500;      // heartbeat on after a pass even without a received packet
    int linkAutoReportWaitMs = 1000;     // wait for the link notification before asking (GetBasicInfo 0x09)
    int dongleLinkRecheckMs = 5000;      // receiver with its headset unlinked is asked again this often
    int basicInfoQuerySpacingMs = 30;    // spacing of paced information queries
    int protocolThreadWaitMs = 3000;     // one bounded wait for the protocol thread at destruction
    int protocolThreadWaitRounds = 3;
    int protocolThreadFinalWaitMs = 10000; // the last, longer wait before giving up
};
