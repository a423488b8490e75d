/*
 * Declares the handle that puts the platform's HID device interface on top of a shared simulated
 * device.
 */
#pragma once

#include "SimHidDevice.h"

#include "platform/HidBackend.h"

#include <memory>
#include <mutex>

namespace SimHid {

// One open handle on a simulated device, as the code above sees it.
class SimOpenDevice final : public Platform::HidDevice
{
public:
    SimOpenDevice(std::shared_ptr<SimHidDevice> device, std::function<void()> onVanish);
    ~SimOpenDevice() override;

    int setNonBlocking(bool nonBlocking) override;
    int write(const unsigned char *data, std::size_t length) override;
    int readTimeout(unsigned char *buffer, std::size_t length, int milliseconds) override;
    int read(unsigned char *buffer, std::size_t length) override;
    std::wstring lastError() override;
    std::optional<Platform::HidDeviceRecord> deviceInfo() override;

private:
    void setError(std::wstring error);

    // Shared ownership keeps the device object alive for as long as this handle exists.
    const std::shared_ptr<SimHidDevice> m_device;
    // May be empty; write checks it before calling, when the device reports that it vanished.
    const std::function<void()> m_onVanish;
    // Guards m_nonBlocking and m_error.
    std::mutex m_mutex;
    bool m_nonBlocking = false;
    std::wstring m_error;
};

} // namespace SimHid
