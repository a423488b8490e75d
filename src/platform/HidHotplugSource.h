#pragma once

#include <QObject>
#include <QString>

namespace Platform {

// Tells that HID devices came or went. Lives on the thread that creates it
// (the GUI thread in the program); devicesChanged is emitted there.
class HidHotplugSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~HidHotplugSource() override = default;

    // Begins watching; false when the watch cannot be set up (may be retried).
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // "udev", "polling", "manual": for log lines.
    virtual QString kind() const = 0;

signals:
    void devicesChanged();
};

} // namespace Platform
