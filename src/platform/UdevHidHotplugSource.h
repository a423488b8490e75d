#pragma once

#include "platform/HidHotplugSource.h"

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace Platform {

// A libudev monitor on the "hidraw" subsystem; its socket is read through a
// QSocketNotifier on the owning thread.
class UdevHidHotplugSource final : public HidHotplugSource
{
    Q_OBJECT
public:
    explicit UdevHidHotplugSource(QObject *parent = nullptr);
    ~UdevHidHotplugSource() override;

    bool start() override;
    void stop() override;
    bool isActive() const override;
    QString kind() const override { return QStringLiteral("udev"); }

private:
    void drainMonitor();

    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace Platform
