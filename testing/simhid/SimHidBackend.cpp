/*
 * Holds the list of plugged devices and answers enumeration and opens from it, counting calls as
 * it goes. Plugging and unplugging change the list first and then notify the attached hot-plug
 * source; an open looks a device up by node and wraps it in a SimOpenDevice. One mutex guards the
 * list, knobs, counters and error texts. It is never held while the hot-plug source is notified or
 * a device's own mutex is taken.
 */
#include "SimHidBackend.h"

#include "SimOpenDevice.h"

#include "platform/DevicePath.h"
#include "platform/ManualHidHotplugSource.h"

#include <algorithm>

namespace SimHid {

std::shared_ptr<SimHidDevice> SimHidBackend::plug(SimDeviceSpec spec, std::shared_ptr<DeviceBehaviour> behaviour)
{
    auto device = std::make_shared<SimHidDevice>(std::move(spec), std::move(behaviour));
    {
        std::lock_guard lock(m_mutex);
        m_devices.push_back(device);
    }
    // The device is already listed here, so a listener that enumerates straight away finds it.
    notifyHotplug();
    return device;
}

// May be called again for the same device: a second call marks it unplugged once more but sends no
// notice, because only the call that takes it off the list does.
void SimHidBackend::unplug(const std::shared_ptr<SimHidDevice> &device)
{
    bool removed = false;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find(m_devices.begin(), m_devices.end(), device);
        if (it != m_devices.end()) {
            m_devices.erase(it);
            removed = true;
        }
    }
    if (!device)
        return;
    // Done after the removal, so no new open can find the device while blocked reads wake up and
    // fail.
    device->markUnplugged();
    if (removed)
        notifyHotplug();
}

void SimHidBackend::attachHotplugSource(Platform::ManualHidHotplugSource *source)
{
    std::lock_guard lock(m_mutex);
    m_hotplug = source;
}

void SimHidBackend::notifyHotplug()
{
    // Copied under the lock but notified without it: a listener that enumerates from the notice
    // would otherwise deadlock on m_mutex.
    QPointer<Platform::ManualHidHotplugSource> source;
    {
        std::lock_guard lock(m_mutex);
        source = m_hotplug;
    }
    if (source)
        source->notify();
}

void SimHidBackend::failNextInits(int count)
{
    std::lock_guard lock(m_mutex);
    m_failInits = count;
}

int SimHidBackend::initCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_initCalls;
}

int SimHidBackend::exitCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_exitCalls;
}

bool SimHidBackend::isInitialized() const
{
    std::lock_guard lock(m_mutex);
    return m_initialized;
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> SimHidBackend::enumerateCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_enumerateCalls;
}

void SimHidBackend::clearEnumerateCalls()
{
    std::lock_guard lock(m_mutex);
    m_enumerateCalls.clear();
}

int SimHidBackend::callsWhileReleased() const
{
    std::lock_guard lock(m_mutex);
    return m_callsWhileReleased;
}

int SimHidBackend::init()
{
    std::lock_guard lock(m_mutex);
    ++m_initCalls;
    // A failed attempt still counts in m_initCalls and leaves m_initialized alone. After
    // failNextInits(2), two calls return -1 and the third returns 0.
    if (m_failInits > 0) {
        --m_failInits;
        return -1;
    }
    m_initialized = true;
    return 0;
}

int SimHidBackend::exit()
{
    std::lock_guard lock(m_mutex);
    ++m_exitCalls;
    m_initialized = false;
    return 0;
}

std::vector<Platform::HidDeviceRecord> SimHidBackend::enumerate(std::uint16_t vendorId, std::uint16_t productId)
{
    std::lock_guard lock(m_mutex);
    m_enumerateCalls.emplace_back(vendorId, productId);
    // The call is counted, not refused: the device list is returned all the same.
    if (!m_initialized)
        ++m_callsWhileReleased;
    std::vector<Platform::HidDeviceRecord> out;
    for (const auto &device : m_devices) {
        const SimDeviceSpec &s = device->spec();
        // Zero matches any id, so enumerate(0x0124, 0) gives every device of that vendor.
        if ((vendorId && s.vendorId != vendorId) || (productId && s.productId != productId))
            continue;
        out.push_back(device->record());
    }
    return out;
}

std::unique_ptr<Platform::HidDevice> SimHidBackend::openPath(const std::string &path)
{
    return openPathWithReason(path, nullptr);
}

std::unique_ptr<Platform::HidDevice> SimHidBackend::openPathWithReason(const std::string &path, OpenFailure *failure)
{
    // Writes m_lastError, so callers must hold m_mutex; failure may be null, as when openPath
    // calls.
    const auto fail = [&](const wchar_t *reason, bool denied) -> std::unique_ptr<Platform::HidDevice> {
        m_lastError = reason;
        if (failure) {
            failure->reason = reason;
            failure->accessDenied = denied;
        }
        return nullptr;
    };
    std::shared_ptr<SimHidDevice> device;
    {
        std::lock_guard lock(m_mutex);
        if (!m_initialized)
            ++m_callsWhileReleased;
        const std::string node = Platform::hidOpenPath(path);
        // The search does not stop at the first hit: if two devices share a node, the one plugged
        // last is opened.
        for (const auto &d : m_devices)
            if (d->spec().node == node)
                device = d;
        if (!device)
            return fail(L"No such file or directory", false);
    }
    if (device->takeOpenFailure()) {
        std::lock_guard lock(m_mutex);
        return fail(L"Permission denied", true);
    }
    {
        std::lock_guard lock(m_mutex);
        m_lastError.clear();
    }
    // The callback lets an open handle pull its device off this bus. It does not keep the device
    // alive, but it uses this, so the backend must outlive any handle that may call it.
    std::weak_ptr<SimHidDevice> weak = device;
    return std::make_unique<SimOpenDevice>(device, [this, weak] {
        if (auto d = weak.lock())
            unplug(d);
    });
}

std::wstring SimHidBackend::lastError()
{
    std::lock_guard lock(m_mutex);
    // Opens keep updating m_lastError beneath the override, so clearing the override brings back
    // the latest real reason.
    return m_lastErrorOverride.empty() ? m_lastError : m_lastErrorOverride;
}

void SimHidBackend::overrideLastError(const std::wstring &text)
{
    std::lock_guard lock(m_mutex);
    m_lastErrorOverride = text;
}

} // namespace SimHid
