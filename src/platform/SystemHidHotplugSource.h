#pragma once

#include "platform/HidHotplugSource.h"

namespace Platform {

class UdevHidHotplugSource;
class PollingHidHotplugSource;

// The system's hot-plug source: the udev monitor, or polling of /dev when no
// monitor can be made.
class SystemHidHotplugSource final : public HidHotplugSource
{
    Q_OBJECT
public:
    explicit SystemHidHotplugSource(QObject *parent = nullptr, int pollIntervalMs = 1000);

    bool start() override;
    void stop() override;
    bool isActive() const override;
    // The kind of the source in use: "udev" or "polling"; "none" while stopped.
    QString kind() const override;

private:
    HidHotplugSource *active() const;

    UdevHidHotplugSource *m_udev;
    PollingHidHotplugSource *m_polling;
};

} // namespace Platform
