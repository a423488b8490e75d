#pragma once

#include <QByteArray>

namespace SimHid {

class SimHidDevice;

// The inside of a simulated device: it hears every output report the host
// writes and answers by queueing input reports on the device. Called on the
// writer's thread, with no lock of the device held.
class DeviceBehaviour
{
public:
    virtual ~DeviceBehaviour() = default;
    // `report` is exactly what the host passed to write, report id first.
    virtual void onHostWrite(SimHidDevice &device, const QByteArray &report) = 0;
    virtual void onOpened(SimHidDevice &) {}
    virtual void onClosed(SimHidDevice &) {}
};

// Answers every report with the same bytes.
class EchoBehaviour final : public DeviceBehaviour
{
public:
    void onHostWrite(SimHidDevice &device, const QByteArray &report) override;
};

} // namespace SimHid
