#pragma once

namespace HeadsetProtocol {

// Every time-out of the protocol engine in one place; tests shorten them.
struct ProtocolTimings
{
    int responseTimeoutMs = 3000;    // an in-flight request expires after this
    int queueTimeoutMs = 5000;       // a queued request not sent by then is dropped
    int reassemblyTimeoutMs = 10000; // a multi-frame message idle this long is dropped
    int cleanupIntervalMs = 1000;    // period of the time-out pass
    int frameDeferMs = 1;            // each extracted frame is handled as its own event after this
};

} // namespace HeadsetProtocol
