#pragma once

#include "libcorant/BlockingQueue.h"
#include "libcorant/LinkDeframer.h"
#include "libcorant/Timings.h"
#include "libcorant/UsbDevice.h"
#include "libcorant/WakeSignal.h"
#include "libcorant/WriteDataRequest.h"

#include <atomic>
#include <memory>

namespace Corant {

using WriteQueue = BlockingQueue<WriteRequestPtr>;
using ReadQueue = BlockingQueue<PackagePtr>;

// The I/O thread: reads reports and deframes them into the read queue,
// writes queued frames report by report. It sleeps in the blocking calls of
// the HID layer, never in a busy loop.
class IOLoop
{
public:
    IOLoop(std::shared_ptr<UsbDevice> device, std::shared_ptr<WriteQueue> writeQueue,
           std::shared_ptr<ReadQueue> readQueue, std::shared_ptr<WakeSignal> wake, const Timings &timings);

    void run();
    void requestStop();
    // A write was queued: end the blocked read so that it goes out now.
    void wakeForWrite();

    std::atomic<bool> stopRequested{false};

private:
    void sendRequest(WriteDataRequest &request);

    std::shared_ptr<UsbDevice> m_device;
    std::shared_ptr<WriteQueue> m_writeQueue;
    std::shared_ptr<ReadQueue> m_readQueue;
    std::shared_ptr<WakeSignal> m_wake;
    Timings m_timings;
    LinkDeframer m_receiveBuffer;
    bool m_readBroken = false;
};

} // namespace Corant
