#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OtaModule {

// One firmware image: a package file's bytes, or an image handed over in
// memory (path is then a marker).
struct FirmwareImage
{
    std::string path;
    std::vector<std::uint8_t> bytes;
};

inline const char *const kPreparedRemoteMarker = "(prepared-memory-remote)";
inline const char *const kPreparedDongleMarker = "(prepared-memory-dongle)";

} // namespace OtaModule
