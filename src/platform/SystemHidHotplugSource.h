#pragma once

#include "platform/HidHotplugSource.h"

namespace Platform {

// The system's hot-plug source: the udev monitor, or polling of /dev when no
// monitor can be made.
class SystemHidHotplugSource final : public HidHotplugSource
{
    Q_OBJECT
public:
    explicit SystemHidHotplugSource(QObject *parent = nullptr, int pollIntervalMs = 1000);
    // Any watch with any fallback; takes ownership of both.
    SystemHidHotplugSource(HidHotplugSource *monitor, HidHotplugSource *fallback, QObject *parent = nullptr);

    bool start() override;
    void stop() override;
    bool isActive() const override;
    // The kind of the source in use ("udev", "polling"); "none" while stopped.
    QString kind() const override;

private:
    HidHotplugSource *active() const;

    HidHotplugSource *m_monitor;
    HidHotplugSource *m_fallback;
};

} // namespace Platform
