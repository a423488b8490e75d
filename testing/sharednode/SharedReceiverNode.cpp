/*
 * Joins a simulated receiver to a device on the simulated HID bus and counts the uses of that
 * device while the libcorant side has a connection open. Host writes pass through WatchedBehaviour
 * to the receiver's own behaviour, and reports from the receiver go back into the device's input
 * queue. Opens, reads and writes all report to one shared Watch, which holds the count and the
 * name of the first touch.
 */
#include "sharednode/SharedReceiverNode.h"

#include "simcorant/SimHidBackend.h"
#include "simheadset/SimulatedHeadset.h"
#include "simhid/SimHeadsetBehaviour.h"
#include "simhid/SimHidBackend.h"

namespace SharedNode {

namespace {

// The headset link's behaviour, watched.
class WatchedBehaviour final : public SimHid::DeviceBehaviour
{
public:
    WatchedBehaviour(SimHeadset::SimulatedHeadset *receiver, std::shared_ptr<SharedReceiverNode::Watch> watch)
        : m_inner(receiver)
        , m_watch(std::move(watch))
    {
    }

    void onHostWrite(SimHid::SimHidDevice &device, const QByteArray &report) override
    {
        // Checked before the write is passed on, so the count reflects the state in which the
        // write arrived.
        m_watch->check("write");
        m_inner.onHostWrite(device, report);
    }
    void onOpened(SimHid::SimHidDevice &) override { m_watch->check("open"); }

private:
    SimHid::SimHeadsetBehaviour m_inner;
    std::shared_ptr<SharedReceiverNode::Watch> m_watch;
};

} // namespace

void SharedReceiverNode::Watch::check(const char *what)
{
    if (!corant || corant->openConnections() == 0)
        return;
    // The atomic increment lets exactly one caller see zero, so only the first touch is named. The
    // lock protects the string from a reader in firstTouch().
    if (touches++ == 0) {
        std::lock_guard lock(mutex);
        first = what;
    }
}

SharedReceiverNode::SharedReceiverNode(SimHid::SimHidBackend &bus, SimHeadset::SimulatedHeadset &receiver,
                                       std::shared_ptr<Corant::SimHidBackend> corant, const std::string &node,
                                       int interfaceNumber)
    : m_watch(std::make_shared<Watch>())
{
    m_watch->corant = std::move(corant);
    SimHid::SimDeviceSpec spec{node,
                               receiver.vendorId(),
                               receiver.productId(),
                               interfaceNumber,
                               receiver.usagePage(),
                               L"KAVRO Receiver",
                               L"RX0001"};
    m_device = bus.plug(std::move(spec), std::make_shared<WatchedBehaviour>(&receiver, m_watch));
    // The hook holds the watch itself, not this object, so it stays valid if the device outlives
    // the node.
    const std::shared_ptr<Watch> watch = m_watch;
    m_device->setReadHook([watch] { watch->check("read"); });
    // A weak reference, so the receiver's sink does not keep the device alive; reports that come
    // after it is gone are dropped.
    std::weak_ptr<SimHid::SimHidDevice> weak = m_device;
    receiver.setReportSink([weak](const QByteArray &report) {
        if (auto d = weak.lock())
            d->queueInputReport(report);
    });
}

std::string SharedReceiverNode::firstTouch() const
{
    std::lock_guard lock(m_watch->mutex);
    return m_watch->first;
}

} // namespace SharedNode
