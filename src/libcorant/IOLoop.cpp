/*
 * Moves link frames between a HID connection and two queues. Each pass of the loop reads at most
 * one report and queues the frames it completes; only a pass without a report drains the write
 * queue. The loop may be sitting in the HID read or in the queue wait, so stopping it or
 * announcing a write signals both. The wake signal is notified after received frames are queued
 * and after a request's status is set, so whoever wakes finds the result in place.
 */
#include "libcorant/IOLoop.h"

#include <algorithm>
#include <cstring>

namespace Corant {

IOLoop::IOLoop(std::shared_ptr<UsbDevice> device, std::shared_ptr<WriteQueue> writeQueue,
               std::shared_ptr<ReadQueue> readQueue, std::shared_ptr<WakeSignal> wake, const Timings &timings)
    : m_device(std::move(device))
    , m_writeQueue(std::move(writeQueue))
    , m_readQueue(std::move(readQueue))
    , m_wake(std::move(wake))
    , m_timings(timings)
{
}

void IOLoop::requestStop()
{
    // Set before the waits are interrupted, so that the loop sees the flag as soon as either one
    // returns.
    stopRequested = true;
    if (HidConnection *c = m_device ? m_device->connection() : nullptr)
        c->cancel();
    m_writeQueue->wake();
}

void IOLoop::wakeForWrite()
{
    if (HidConnection *c = m_device ? m_device->connection() : nullptr)
        c->wakeRead();
    m_writeQueue->wake();
}

void IOLoop::run()
{
    while (!stopRequested) {
        HidConnection *c = m_device ? m_device->connection() : nullptr;
        if (c && !m_readBroken) {
            std::uint8_t report[65];
            const int n = c->read(report, sizeof report, m_timings.ioIdleWaitMs);
            if (stopRequested)
                break;
            if (n > 0) {
                bool any = false;
                if (n > 1) {
                    // The first byte of a report is not part of the stream: a full 65-byte read
                    // feeds 64 bytes to the deframer.
                    for (auto &frame : m_receiveBuffer.feed(report + 1, static_cast<std::size_t>(n - 1))) {
                        m_readQueue->push(std::move(frame));
                        any = true;
                    }
                }
                if (any)
                    m_wake->notify();
                continue; // writes wait for an iteration without a completed read
            }
            // A read that failed stays failed: from now on replies time out.
            if (n == HidConnection::Error)
                m_readBroken = true;
        } else {
            m_writeQueue->waitForItem(std::chrono::milliseconds(m_timings.ioIdleWaitMs));
        }
        WriteRequestPtr request;
        while (!stopRequested && m_writeQueue->tryPop(request)) {
            sendRequest(*request);
            m_wake->notify();
        }
    }
}

void IOLoop::sendRequest(WriteDataRequest &request)
{
    HidConnection *c = m_device ? m_device->connection() : nullptr;
    if (!c) {
        request.status = WriteStatus::Failed;
        return;
    }
    const Bytes &bytes = request.bytes;
    // A 70-byte frame goes out as two reports, with 64 bytes and then 6 followed by zeros; byte 0
    // of each stays 0. The first short or failed write fails the whole request, and the remaining
    // chunks are not sent.
    for (std::size_t at = 0; at < bytes.size(); at += 64) {
        Report report{};
        const std::size_t chunk = std::min<std::size_t>(64, bytes.size() - at);
        std::memcpy(report.data() + 1, bytes.data() + at, chunk);
        const int n = c->write(report.data(), report.size(), m_timings.reportWriteTimeoutMs);
        if (n != static_cast<int>(report.size())) {
            request.status = WriteStatus::Failed;
            return;
        }
    }
    request.status = WriteStatus::Written;
}

} // namespace Corant
