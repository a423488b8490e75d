#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corant {

using Report = std::array<std::uint8_t, 65>;

struct HidInterfaceRecord
{
    std::string hardwareId;
    std::string devicePath;
    std::string name;
};

// One opened interface. Reports are 65 bytes, byte 0 the report id.
class HidConnection
{
public:
    enum Result : int { Timeout = 0, Error = -1, Woken = -2, Cancelled = -3 };

    virtual ~HidConnection() = default;
    // Bytes read (> 0), or Timeout, Error, Woken (wakeRead) or Cancelled.
    virtual int read(std::uint8_t *buffer, std::size_t capacity, int timeoutMs) = 0;
    // Bytes written (> 0), or Timeout, Error or Cancelled.
    virtual int write(const std::uint8_t *report, std::size_t length, int timeoutMs) = 0;
    // Ends the read that is blocked now, or else the next one, with Woken.
    virtual void wakeRead() = 0;
    // Ends every blocked call and every later one with Cancelled.
    virtual void cancel() = 0;
};

class HidBackend
{
public:
    virtual ~HidBackend() = default;
    virtual std::vector<HidInterfaceRecord> enumerate() = 0;
    // Null when the path names no present interface.
    virtual std::unique_ptr<HidConnection> open(const std::string &devicePath) = 0;
};

// The backend that enumeration and CreateExecutorHandle use: the hidraw one
// unless a test installed another.
std::shared_ptr<HidBackend> hidBackend();
void setHidBackend(std::shared_ptr<HidBackend> backend); // null restores hidraw

} // namespace Corant
