#pragma once

#include "ota/engine/OtaUpgradeConfig.h"

namespace OtaModule {

// Writes one line; an empty sink or one that throws changes nothing.
inline void emitLog(const LogFn &log, const std::string &line) noexcept
{
    if (!log)
        return;
    try {
        log(line);
    } catch (...) {
    }
}

inline const char *boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace OtaModule
