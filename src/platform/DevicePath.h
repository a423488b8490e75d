#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

// HID device paths as the rest of the program sees them: the node to open
// (a hidraw node on Linux) followed by "#vid_XXXX&pid_YYYY&mi_NN" in
// lower-case hex. Code that recognises devices by "vid_…&pid_…" or "&mi_"
// keeps working on such paths; opening uses only the part before '#'.
std::string makeHidDevicePath(const std::string &node, std::uint16_t vendorId,
                              std::uint16_t productId, int interfaceNumber);

// The part of a published path that is opened; a path without '#' is
// returned unchanged.
std::string hidOpenPath(const std::string &publishedPath);

struct HidPathIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    int interfaceNumber = -1; // -1: the path names no interface
};

// Reads "vid_XXXX&pid_YYYY" (and "&mi_NN" when present) anywhere in a path,
// case-insensitively.
std::optional<HidPathIds> parseHidPathIds(const std::string &path);

} // namespace Platform
