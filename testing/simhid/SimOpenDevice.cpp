/*
 * Forwards calls on one open handle to the shared simulated device, keeping only the blocking mode
 * and the last error per handle. Construction and destruction tell the device that a handle opened
 * or closed. m_mutex guards just those two fields and is not held while the device reads or
 * writes.
 */
#include "SimOpenDevice.h"

namespace SimHid {

SimOpenDevice::SimOpenDevice(std::shared_ptr<SimHidDevice> device, std::function<void()> onVanish)
    : m_device(std::move(device)), m_onVanish(std::move(onVanish))
{
    m_device->opened();
}

SimOpenDevice::~SimOpenDevice()
{
    m_device->closed();
}

void SimOpenDevice::setError(std::wstring error)
{
    std::lock_guard lock(m_mutex);
    m_error = std::move(error);
}

int SimOpenDevice::setNonBlocking(bool nonBlocking)
{
    // A refusal leaves both the mode and the stored error as they were.
    if (m_device->nonBlockingFails())
        return -1;
    std::lock_guard lock(m_mutex);
    m_nonBlocking = nonBlocking;
    return 0;
}

int SimOpenDevice::write(const unsigned char *data, std::size_t length)
{
    std::wstring error;
    bool vanish = false;
    const int n = m_device->write(data, length, &error, &vanish);
    // The hook runs with m_mutex free, so it can use this handle without deadlock.
    if (vanish && m_onVanish)
        m_onVanish();
    // Success clears the error of an earlier call.
    setError(n < 0 ? error : std::wstring());
    return n;
}

int SimOpenDevice::readTimeout(unsigned char *buffer, std::size_t length, int milliseconds)
{
    std::wstring error;
    const int n = m_device->read(buffer, length, milliseconds, &error);
    setError(n < 0 ? error : std::wstring());
    return n;
}

int SimOpenDevice::read(unsigned char *buffer, std::size_t length)
{
    bool nonBlocking;
    {
        // Copy the flag and unlock first: a blocking read under the lock would hold up lastError
        // and setNonBlocking.
        std::lock_guard lock(m_mutex);
        nonBlocking = m_nonBlocking;
    }
    return readTimeout(buffer, length, nonBlocking ? 0 : -1);
}

std::wstring SimOpenDevice::lastError()
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::optional<Platform::HidDeviceRecord> SimOpenDevice::deviceInfo()
{
    if (m_device->infoHidden())
        return std::nullopt;
    return m_device->record();
}

} // namespace SimHid
