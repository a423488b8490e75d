#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// One HID interface as a backend lists it. `path` is the published form
// (Platform::makeHidDevicePath): the node to open, then "#vid_…&pid_…&mi_…".
struct HidDeviceRecord
{
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::wstring productString;
    std::wstring serialNumber;
    int interfaceNumber = -1;
    std::uint16_t usagePage = 0;
};

// One opened HID device; destroying it closes the device. Calls on one
// device may come from any thread, one at a time.
class HidDevice
{
public:
    virtual ~HidDevice() = default;

    // 0 on success, as hid_set_nonblocking.
    virtual int setNonBlocking(bool nonBlocking) = 0;
    // Bytes written, or -1; the first byte is the report id.
    virtual int write(const unsigned char *data, std::size_t length) = 0;
    // Bytes read, 0 on time-out, -1 on failure. milliseconds -1 blocks.
    virtual int readTimeout(unsigned char *buffer, std::size_t length, int milliseconds) = 0;
    // Bytes read, 0 when nothing waits (non-blocking mode), -1 on failure.
    virtual int read(unsigned char *buffer, std::size_t length) = 0;
    // Reason of this device's last failure; empty when there is none.
    virtual std::wstring lastError() = 0;
    // The record of the open device; nothing when it cannot be told.
    virtual std::optional<HidDeviceRecord> deviceInfo() = 0;
};

// The HID library underneath the headset link: hidapi on a real system, a
// simulated bus in tests.
class HidBackend
{
public:
    virtual ~HidBackend() = default;

    // 0 on success, as hid_init and hid_exit.
    virtual int init() = 0;
    virtual int exit() = 0;
    // 0 stands for any id.
    virtual std::vector<HidDeviceRecord> enumerate(std::uint16_t vendorId, std::uint16_t productId) = 0;
    // Opens the published path (or a bare node); null on failure.
    virtual std::unique_ptr<HidDevice> openPath(const std::string &path) = 0;
    // Reason of the last failure not bound to one device (a failed open).
    virtual std::wstring lastError() = 0;

    // Why an open failed, taken in the same step as the open so that a call
    // on another thread (a hot-plug scan) cannot replace it in between.
    struct OpenFailure
    {
        std::wstring reason;
        bool accessDenied = false; // the node exists but may not be read and written
    };
    // As openPath; on failure fills `failure` when it is given. The default
    // reads lastError() afterwards, which a backend shared across threads
    // should not rely on.
    virtual std::unique_ptr<HidDevice> openPathWithReason(const std::string &path, OpenFailure *failure)
    {
        std::unique_ptr<HidDevice> device = openPath(path);
        if (!device && failure)
            failure->reason = lastError();
        return device;
    }

    // The process's hidapi backend.
    static std::shared_ptr<HidBackend> system();
};

} // namespace Platform
