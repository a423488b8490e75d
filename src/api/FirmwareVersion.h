#pragma once

#include <QString>

namespace EarphoneApi {

// Comparable form of a firmware version: without a leading "v", without
// blanks, and the leading run of dot-separated numbers without leading zeros
// ("V1.02.3" -> "1.2.3"). Text without a leading number stays as it is.
QString normalizeFirmwareVersion(const QString &version);

} // namespace EarphoneApi
