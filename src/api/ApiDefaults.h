#pragma once

#include <QString>

namespace EarphoneApi::ApiDefaults {

// The service's base address. There is no public service for this build:
// the address comes from "api/baseUrl" or KAVRO_API_BASE_URL, and without one
// every request fails at once.
inline QString baseUrl() { return QString(); }

// The "sign" header of the fixed-value scheme when "api/fixedSignValue" is
// empty.
inline QString fixedSignValue() { return QStringLiteral("000"); }

inline QString language() { return QStringLiteral("zh"); }
inline QString areaCode() { return QStringLiteral("86"); }

} // namespace EarphoneApi::ApiDefaults
