#pragma once

#include "SimHidDevice.h"

#include "platform/HidBackend.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Platform {
class ManualHidHotplugSource;
}

namespace SimHid {

// A simulated HID bus in place of hidapi: devices are plugged and unplugged
// by the test, the attached hot-plug source is told of every change, and
// the calls of the code above are recorded. Thread-safe.
class SimHidBackend final : public Platform::HidBackend
{
public:
    SimHidBackend() = default;

    std::shared_ptr<SimHidDevice> plug(SimDeviceSpec spec, std::shared_ptr<DeviceBehaviour> behaviour = {});
    void unplug(const std::shared_ptr<SimHidDevice> &device);
    // Every plug and unplug notifies this source (which lives on its own thread).
    void attachHotplugSource(Platform::ManualHidHotplugSource *source);

    // --- knobs ---
    void failNextInits(int count);
    // lastError() answers this from now on, as if another thread's call had
    // replaced the reason of a failed open; empty switches it off.
    void overrideLastError(const std::wstring &text);

    // --- recorder ---
    int initCalls() const;
    int exitCalls() const;
    bool isInitialized() const;
    // (vendor, product) of every enumerate call, in order.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> enumerateCalls() const;
    void clearEnumerateCalls();
    // Enumerations and opens made while the library was released by exit().
    int callsWhileReleased() const;

    // Platform::HidBackend
    int init() override;
    int exit() override;
    std::vector<Platform::HidDeviceRecord> enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<Platform::HidDevice> openPath(const std::string &path) override;
    std::unique_ptr<Platform::HidDevice> openPathWithReason(const std::string &path, OpenFailure *failure) override;
    std::wstring lastError() override;

private:
    void notifyHotplug();

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<SimHidDevice>> m_devices;
    QPointer<Platform::ManualHidHotplugSource> m_hotplug;
    int m_failInits = 0;
    int m_initCalls = 0;
    int m_exitCalls = 0;
    bool m_initialized = false;
    int m_callsWhileReleased = 0;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> m_enumerateCalls;
    std::wstring m_lastError;
    std::wstring m_lastErrorOverride;
};

} // namespace SimHid
