#pragma once

#include <string>

namespace OtaModule {

// The value's 32 bits as lower-case hex, zero-filled to at least `width`.
std::string formatHexWidth(int value, int width);

} // namespace OtaModule
