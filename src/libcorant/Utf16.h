#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Corant {

// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::vector<std::uint16_t> utf8ToWide(const char *text, std::size_t length);

} // namespace Corant
