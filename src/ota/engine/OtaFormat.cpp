/*
 * Formats an int through a fixed stack buffer, which its at most eight hex digits always fit.
 */
#include "ota/engine/OtaFormat.h"

#include <cstdint>
#include <cstdio>

namespace OtaModule {

std::string formatHexWidth(int value, int width)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
    std::string text(digits);
    // Longer text is never cut: 0x1a3 at width 2 stays 1a3.
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

} // namespace OtaModule
