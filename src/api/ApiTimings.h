#pragma once

#include <QtGlobal>

namespace EarphoneApi {

// Time-outs and limits of the service clients; tests shorten them.
struct ApiTimings
{
    int defaultTimeoutMs = 10000;      // client default when nothing is configured
    int factoryTimeoutMs = 30000;      // request timeout of the configuration factory
    int soundListTimeoutMs = 20000;
    int cloudListTimeoutMs = 22000;
    int downloadListTimeoutMs = 18000;
    int firmwareInfoTimeoutMs = 20000;
    int firmwareDownloadTimeoutMs = 120000;
    // A reply body larger than this is refused instead of decoded.
    qint64 maxReplyBytes = 8 * 1024 * 1024;
};

// Profile synchronisation retries of the login controller: the n-th retry
// waits n * stepMs + extraMs.
struct SessionTimings
{
    int syncRetryStepMs = 1000;
    int syncRetryExtraMs = 500;
    int syncMaxRetries = 2;
};

} // namespace EarphoneApi
