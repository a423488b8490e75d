/*
 * Watches hidraw devices through libudev and reports only that something changed, not which device
 * or how. start builds the context, the monitor and the notifier in that order; stop releases them
 * in reverse and copes with a half-built set, so a failed start cleans up through it. The notifier
 * is made last, which is why its presence means the source is running.
 */
#include "platform/UdevHidHotplugSource.h"

#include <QSocketNotifier>

#include <libudev.h>

namespace Platform {

UdevHidHotplugSource::UdevHidHotplugSource(QObject *parent)
    : HidHotplugSource(parent)
{
}

UdevHidHotplugSource::~UdevHidHotplugSource()
{
    stop();
}

bool UdevHidHotplugSource::start()
{
    if (isActive())
        return true;
    m_udev = udev_new();
    if (!m_udev)
        return false;
    // The "udev" group delivers an event after the udev daemon has applied its rules, so the node
    // is set up by then.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    // The filter is added before receiving starts, so events of other subsystems do not get in.
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(m_monitor) < 0 || udev_monitor_get_fd(m_monitor) < 0) {
        stop();
        return false;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevHidHotplugSource::drainMonitor);
    return true;
}

void UdevHidHotplugSource::stop()
{
    // The notifier goes first, as it must not watch a descriptor that the monitor has closed.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev)
        udev_unref(m_udev);
    m_udev = nullptr;
}

bool UdevHidHotplugSource::isActive() const
{
    return m_notifier != nullptr;
}

void UdevHidHotplugSource::drainMonitor()
{
    // The socket is non-blocking; take every waiting event so that one
    // burst gives one activation.
    bool changed = false;
    while (m_monitor) {
        udev_device *dev = udev_monitor_receive_device(m_monitor);
        if (!dev)
            break;
        changed = true;
        udev_device_unref(dev);
    }
    // Emitted after the loop, so a slot may call stop() without releasing the monitor in mid-read.
    if (changed)
        emit devicesChanged();
}

} // namespace Platform
