#pragma once

#include <QtGlobal>

// Configuration of the HID layer; each component copies it when built.
struct HidConfig
{
    enum OverflowPolicy : qint32 { RejectNewest = 0, DropOldest = 1 };

    qint32 initRetryCount = 3;
    qint32 initRetryIntervalMs = 100;
    qint32 hotplugStopTimeoutMs = 5000;
    qint32 sendQueueCapacity = 100;
    qint32 sendQueueOverflowPolicy = RejectNewest; // any other value acts as RejectNewest
    qint32 idleSleepMs = 50;
    qint32 ioStopTimeoutMs = 3000;
    qint32 maxReportLength = 65; // report id byte included
    qint32 outputReportLength = 0;
    bool prependReportId = true;
    quint8 reportId = 0;
    qint32 readTimeoutMs = 10; // 0 or less: non-blocking reads
    qint32 maxConsecutiveReadErrors = 3;
    qint32 maxConsecutiveWriteErrors = 3;
    // Kept for callers that set it; data longer than one report is refused,
    // never shortened, so nothing is reported as truncated.
    bool reportTruncation = false;
    qint32 stopWaitRounds = 3;
    qint32 stopReadTimeoutCapMs = 50;
};

struct HidReportLengths
{
    int writeLength = 65;
    int readLength = 65;
    int payloadLimit = 64; // longest data one write carries
};

HidReportLengths effectiveReportLength(const HidConfig &config);
