/*
 * Holds the handshake values and decodes them from hex. current() returns the override if one is
 * set, otherwise the values read from the environment on first need and kept; both live in globals
 * under g_mutex, and callers get a copy.
 */
#include "libcorant/AuthSettings.h"

#include <cstdlib>
#include <mutex>

namespace Corant {

namespace {

std::mutex g_mutex;
std::optional<AuthSettings> g_override;
// Read once: getenv() is not safe against a program that changes its
// environment from another thread, and the values do not change in a run.
std::optional<AuthSettings> g_environment;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

template<std::size_t N>
void readVariable(const char *name, std::array<std::uint8_t, N> &out)
{
    const char *value = std::getenv(name);
    if (!value)
        return;
    // Decoded into a temporary, as parseHexBytes may have written some bytes before it meets a bad
    // digit; a missing or malformed variable thus leaves the default.
    std::array<std::uint8_t, N> parsed;
    if (parseHexBytes(value, parsed))
        out = parsed;
}

} // namespace

template<std::size_t N>
bool parseHexBytes(const std::string &text, std::array<std::uint8_t, N> &out)
{
    if (text.size() != 2 * N)
        return false;
    for (std::size_t i = 0; i < N; ++i) {
        const int hi = hexValue(text[2 * i]), lo = hexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // The digits 4a give 4 * 16 + 10 = 74.
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

// The template's body is in this source file and not in the header, so each size used elsewhere
// needs an instantiation here.
template bool parseHexBytes<16>(const std::string &, std::array<std::uint8_t, 16> &);
template bool parseHexBytes<6>(const std::string &, std::array<std::uint8_t, 6> &);
template bool parseHexBytes<5>(const std::string &, std::array<std::uint8_t, 5> &);

AuthSettings AuthSettings::fromEnvironment()
{
    AuthSettings s;
    readVariable("CORANT_AUTH_KEY", s.key);
    readVariable("CORANT_AUTH_ADDRESS", s.address);
    readVariable("CORANT_AUTH_ACK", s.ack);
    return s;
}

AuthSettings AuthSettings::current()
{
    std::lock_guard lock(g_mutex);
    if (g_override)
        return *g_override;
    if (!g_environment)
        g_environment = fromEnvironment();
    return *g_environment;
}

void AuthSettings::forgetEnvironment()
{
    std::lock_guard lock(g_mutex);
    // An override set by setCurrent() stays and still wins.
    g_environment.reset();
}

void AuthSettings::setCurrent(const std::optional<AuthSettings> &settings)
{
    std::lock_guard lock(g_mutex);
    g_override = settings;
}

} // namespace Corant
