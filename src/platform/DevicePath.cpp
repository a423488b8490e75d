/*
 * Writes and reads the text form of HID device paths. makeHidDevicePath() puts the ids behind a
 * '#', hidOpenPath() cuts them off again, and parseHidPathIds() finds them by searching, so it
 * also reads paths that were not built here.
 */
#include "platform/DevicePath.h"

#include <cctype>
#include <cstdio>

namespace Platform {

std::string makeHidDevicePath(const std::string &node, std::uint16_t vendorId,
                              std::uint16_t productId, int interfaceNumber)
{
    char ids[48];
    // Keeps the interface to the two digits the parser reads; -1 or 256 is left out and parses
    // back as -1.
    if (interfaceNumber >= 0 && interfaceNumber <= 0xff)
        std::snprintf(ids, sizeof ids, "#vid_%04x&pid_%04x&mi_%02x", vendorId, productId,
                      static_cast<unsigned>(interfaceNumber));
    else
        std::snprintf(ids, sizeof ids, "#vid_%04x&pid_%04x", vendorId, productId);
    return node + ids;
}

std::string hidOpenPath(const std::string &publishedPath)
{
    // The first '#' counts, so a node name must not contain one.
    const auto hash = publishedPath.find('#');
    return hash == std::string::npos ? publishedPath : publishedPath.substr(0, hash);
}

namespace {

std::string lowered(const std::string &s)
{
    // The cast to unsigned char matters: tolower() is undefined for negative values.
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Reads exactly `digits` hex digits at `pos`; -1 when they are not there.
long hexAt(const std::string &s, std::size_t pos, int digits)
{
    if (pos + digits > s.size())
        return -1;
    long value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = s[pos + i];
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            return -1;
        value = value * 16 + v;
    }
    return value;
}

} // namespace

std::optional<HidPathIds> parseHidPathIds(const std::string &path)
{
    const std::string s = lowered(path);
    // A "vid_" without valid ids behind it does not end the search; the next one is tried.
    for (std::size_t at = s.find("vid_"); at != std::string::npos; at = s.find("vid_", at + 1)) {
        const long vid = hexAt(s, at + 4, 4);
        // Counted from "vid_", the vendor digits are at 4 to 7, "&pid_" at 8 to 12 and the product
        // digits at 13 to 16. hexAt() goes first because its success proves that position 8 is
        // within the string, as compare() requires.
        if (vid < 0 || s.compare(at + 8, 5, "&pid_") != 0)
            continue;
        const long pid = hexAt(s, at + 13, 4);
        if (pid < 0)
            continue;
        HidPathIds ids;
        ids.vendorId = static_cast<std::uint16_t>(vid);
        ids.productId = static_cast<std::uint16_t>(pid);
        const auto mi = s.find("&mi_", at + 17);
        if (mi != std::string::npos) {
            // Unreadable interface digits leave -1 and do not spoil the ids already found.
            const long iface = hexAt(s, mi + 4, 2);
            if (iface >= 0)
                ids.interfaceNumber = static_cast<int>(iface);
        }
        return ids;
    }
    return std::nullopt;
}

} // namespace Platform
