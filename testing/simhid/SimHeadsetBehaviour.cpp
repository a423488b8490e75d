/*
 * Couples a simulated headset to a simulated HID device in both directions: host writes go
 * straight into the headset, and the headset's report sink queues its output as input reports.
 * plug() derives the device's ids and strings from the headset's role, puts the device on the bus
 * and then installs the sink.
 */
#include "SimHeadsetBehaviour.h"

#include "SimHidBackend.h"
#include "SimulatedHeadset.h"

namespace SimHid {

SimHeadsetBehaviour::SimHeadsetBehaviour(SimHeadset::SimulatedHeadset *headset)
    : m_headset(headset)
{
}

void SimHeadsetBehaviour::onHostWrite(SimHidDevice &, const QByteArray &report)
{
    m_headset->writeReport(report);
}

std::shared_ptr<SimHidDevice> SimHeadsetBehaviour::plug(SimHidBackend &bus, SimHeadset::SimulatedHeadset &headset,
                                                        const std::string &node, int interfaceNumber)
{
    const bool receiver = headset.role() == SimHeadset::SimulatedHeadset::Role::Receiver;
    SimDeviceSpec spec{node,
                       headset.vendorId(),
                       headset.productId(),
                       interfaceNumber,
                       headset.usagePage(),
                       receiver ? L"KAVRO Receiver" : L"KAVRO Headset",
                       receiver ? L"RX0001" : L"HS0001"};
    auto device = bus.plug(std::move(spec), std::make_shared<SimHeadsetBehaviour>(&headset));
    // The sink is stored in the headset, so a shared pointer here would keep the device alive as
    // long as the headset; once the device is gone, reports are dropped.
    std::weak_ptr<SimHidDevice> weak = device;
    headset.setReportSink([weak](const QByteArray &report) {
        if (auto d = weak.lock())
            d->queueInputReport(report);
    });
    return device;
}

} // namespace SimHid
