#include "platform/SystemHidHotplugSource.h"

#include "platform/PollingHidHotplugSource.h"
#include "platform/UdevHidHotplugSource.h"

namespace Platform {

SystemHidHotplugSource::SystemHidHotplugSource(QObject *parent, int pollIntervalMs)
    : HidHotplugSource(parent),
      m_udev(new UdevHidHotplugSource(this)),
      m_polling(new PollingHidHotplugSource(this, pollIntervalMs))
{
    connect(m_udev, &HidHotplugSource::devicesChanged, this, &HidHotplugSource::devicesChanged);
    connect(m_polling, &HidHotplugSource::devicesChanged, this, &HidHotplugSource::devicesChanged);
}

bool SystemHidHotplugSource::start()
{
    if (isActive())
        return true;
    return m_udev->start() || m_polling->start();
}

void SystemHidHotplugSource::stop()
{
    m_udev->stop();
    m_polling->stop();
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
    if (m_udev->isActive())
        return m_udev;
    if (m_polling->isActive())
        return m_polling;
    return nullptr;
}

} // namespace Platform
