/*
 * Turns the configured report lengths into the sizes used for reading and writing, replacing a
 * length outside 1 to 1024 by 65.
 */
#include "hid/HidConfig.h"

namespace {

constexpr int kFallbackReportLength = 65;
constexpr int kLongestReport = 1024;

int boundedLength(int length)
{
    return (length < 1 || length > kLongestReport) ? kFallbackReportLength : length;
}

} // namespace

HidReportLengths effectiveReportLength(const HidConfig &config)
{
    HidReportLengths l;
    l.writeLength = boundedLength(config.outputReportLength > 0 ? config.outputReportLength
                                                                : config.maxReportLength);
    l.readLength = boundedLength(config.maxReportLength);
    // With a prepended id a 65-byte report carries 64 bytes of data, and a 1-byte report carries
    // none.
    l.payloadLimit = config.prependReportId ? qMax(l.writeLength - 1, 0) : l.writeLength;
    return l;
}
