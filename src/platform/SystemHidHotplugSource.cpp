/*
 * Puts two hot-plug sources behind one interface: start tries the monitor and turns to the
 * fallback only when that fails. Which one runs is not stored but asked of the sources each time,
 * so isActive and kind follow their real state. A change seen by either is passed on as this
 * object's own signal.
 */
#include "platform/SystemHidHotplugSource.h"

#include "platform/PollingHidHotplugSource.h"
#include "platform/UdevHidHotplugSource.h"

namespace Platform {

SystemHidHotplugSource::SystemHidHotplugSource(QObject *parent, int pollIntervalMs)
    : SystemHidHotplugSource(new UdevHidHotplugSource, new PollingHidHotplugSource(nullptr, pollIntervalMs), parent)
{
}

SystemHidHotplugSource::SystemHidHotplugSource(HidHotplugSource *monitor, HidHotplugSource *fallback, QObject *parent)
    : HidHotplugSource(parent), m_monitor(monitor), m_fallback(fallback)
{
    for (HidHotplugSource *source : {m_monitor, m_fallback}) {
        // As children, both sources are deleted together with this object.
        source->setParent(this);
        connect(source, &HidHotplugSource::devicesChanged, this, &HidHotplugSource::devicesChanged);
    }
}

bool SystemHidHotplugSource::start()
{
    // Without this check, a second start while the fallback runs could start the monitor beside
    // it.
    if (isActive())
        return true;
    return m_monitor->start() || m_fallback->start();
}

void SystemHidHotplugSource::stop()
{
    m_monitor->stop();
    m_fallback->stop();
}

bool SystemHidHotplugSource::isActive() const
{
    return active() != nullptr;
}

QString SystemHidHotplugSource::kind() const
{
    const HidHotplugSource *source = active();
    return source ? source->kind() : QStringLiteral("none");
}

HidHotplugSource *SystemHidHotplugSource::active() const
{
    if (m_monitor->isActive())
        return m_monitor;
    if (m_fallback->isActive())
        return m_fallback;
    return nullptr;
}

} // namespace Platform
