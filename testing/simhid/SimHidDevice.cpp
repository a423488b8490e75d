/*
 * Models one HID interface as a queue of input reports and a record of output reports. A host
 * write is recorded and passed to the behaviour, whose answers enter the queue that read() empties
 * in order. Fault knobs are set beforehand and take effect in later calls. One mutex guards all
 * changing state, and one condition variable serves both blocked reads and waitForWrites. The
 * mutex is released before the behaviour or the read hook runs, since either may call back into
 * the device.
 */
#include "SimHidDevice.h"

#include "platform/DevicePath.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace SimHid {

// Runs inside the host's write, so the echo is queued before that write returns. The report id
// byte is echoed too.
void EchoBehaviour::onHostWrite(SimHidDevice &device, const QByteArray &report)
{
    device.queueInputReport(report);
}

// The behaviour may be null; the device then only records writes and delivers what is queued from
// outside.
SimHidDevice::SimHidDevice(SimDeviceSpec spec, std::shared_ptr<DeviceBehaviour> behaviour)
    : m_spec(std::move(spec)), m_behaviour(std::move(behaviour))
{
}

std::string SimHidDevice::path() const
{
    return Platform::makeHidDevicePath(m_spec.node, m_spec.vendorId, m_spec.productId, m_spec.interfaceNumber);
}

Platform::HidDeviceRecord SimHidDevice::record() const
{
    Platform::HidDeviceRecord r;
    r.path = path();
    r.vendorId = m_spec.vendorId;
    r.productId = m_spec.productId;
    r.productString = m_spec.product;
    r.serialNumber = m_spec.serial;
    r.interfaceNumber = m_spec.interfaceNumber;
    r.usagePage = m_spec.usagePage;
    return r;
}

bool SimHidDevice::isPlugged() const
{
    std::lock_guard lock(m_mutex);
    return m_plugged;
}

void SimHidDevice::queueInputReport(const QByteArray &report)
{
    {
        std::lock_guard lock(m_mutex);
        // As on hidraw: what the device sends while no one has it open is lost.
        if (m_openHandles == 0 || !m_plugged)
            return;
        m_input.push_back(report);
    }
    // Readers and waitForWrites share m_changed, so waking just one thread could pick one that has
    // nothing to do.
    m_changed.notify_all();
}

void SimHidDevice::failNextOpens(int count)
{
    std::lock_guard lock(m_mutex);
    m_failOpens = count;
}

void SimHidDevice::failNonBlocking(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_failNonBlocking = fail;
}

void SimHidDevice::failNextReads(int count, const std::wstring &reason)
{
    {
        std::lock_guard lock(m_mutex);
        m_failReads = count;
        m_readFailure = reason;
    }
    // Wakes a read that is already blocked, so that it takes the first failure instead of waiting
    // for a report.
    m_changed.notify_all();
}

void SimHidDevice::failNextWrites(int count, const std::wstring &reason)
{
    std::lock_guard lock(m_mutex);
    m_failWrites = count;
    m_writeFailure = reason;
}

void SimHidDevice::setShortWrites(int bytes)
{
    std::lock_guard lock(m_mutex);
    m_shortWrites = bytes;
}

void SimHidDevice::vanishOnNextWrite()
{
    std::lock_guard lock(m_mutex);
    m_vanishOnWrite = true;
}

void SimHidDevice::hideDeviceInfo(bool hide)
{
    std::lock_guard lock(m_mutex);
    m_hideInfo = hide;
}

void SimHidDevice::setReadStall(int ms)
{
    std::lock_guard lock(m_mutex);
    m_readStallMs = ms;
}

void SimHidDevice::setReadHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_readHook = std::move(hook);
}

QList<QByteArray> SimHidDevice::writtenReports() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

int SimHidDevice::openCount() const
{
    std::lock_guard lock(m_mutex);
    return m_openCount;
}

int SimHidDevice::openHandles() const
{
    std::lock_guard lock(m_mutex);
    return m_openHandles;
}

int SimHidDevice::readCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_readCalls;
}

bool SimHidDevice::waitForWrites(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // Counts every report recorded since the device was created, so earlier writes can satisfy it
    // at once. Returns false on time-out.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_written.size() >= count; });
}

bool SimHidDevice::takeOpenFailure()
{
    std::lock_guard lock(m_mutex);
    // An unplugged device refuses every open without using up the failure count.
    if (!m_plugged)
        return true;
    if (m_failOpens > 0) {
        --m_failOpens;
        return true;
    }
    return false;
}

void SimHidDevice::markUnplugged()
{
    {
        std::lock_guard lock(m_mutex);
        // Reports still queued are no longer delivered, because read() checks m_plugged before the
        // queue.
        m_plugged = false;
    }
    m_changed.notify_all();
}

void SimHidDevice::opened()
{
    {
        std::lock_guard lock(m_mutex);
        // Counted before onOpened runs, so a report the behaviour queues from there is kept; with
        // no open handle it would be dropped.
        ++m_openCount;
        ++m_openHandles;
    }
    if (m_behaviour)
        m_behaviour->onOpened(*this);
}

void SimHidDevice::closed()
{
    {
        std::lock_guard lock(m_mutex);
        // Handles share one queue, so it is emptied only when the last one closes; the next open
        // then starts without stale reports.
        if (--m_openHandles == 0)
            m_input.clear();
    }
    if (m_behaviour)
        m_behaviour->onClosed(*this);
}

bool SimHidDevice::nonBlockingFails() const
{
    std::lock_guard lock(m_mutex);
    return m_failNonBlocking;
}

bool SimHidDevice::infoHidden() const
{
    std::lock_guard lock(m_mutex);
    return m_hideInfo;
}

// Returns the bytes copied, 0 if nothing arrived in time, or -1 with *error set; error must not be
// null.
int SimHidDevice::read(unsigned char *buffer, std::size_t length, int timeoutMs, std::wstring *error)
{
    std::function<void()> hook;
    int stallMs;
    {
        std::lock_guard lock(m_mutex);
        ++m_readCalls;
        hook = m_readHook;
        stallMs = m_readStallMs;
    }
    if (hook)
        hook();
    // The stall comes on top of the time-out: a 50 ms stall with a 20 ms time-out can take about
    // 70 ms.
    if (stallMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));

    std::unique_lock lock(m_mutex);
    auto ready = [&] { return !m_plugged || m_failReads > 0 || !m_input.empty(); };
    // Negative waits without limit, zero only polls, and positive bounds the wait.
    if (timeoutMs < 0)
        m_changed.wait(lock, ready);
    else if (timeoutMs > 0)
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    if (!m_plugged) {
        *error = L"No such device";
        return -1;
    }
    // Checked before the queue, so an injected failure leaves pending reports for later reads.
    if (m_failReads > 0) {
        --m_failReads;
        *error = m_readFailure;
        return -1;
    }
    if (m_input.empty())
        return 0;
    const QByteArray report = m_input.front();
    m_input.pop_front();
    // A short buffer cuts the report: 64 bytes read into 32 return 32, and the rest is lost
    // because the report has already left the queue.
    const std::size_t n = std::min<std::size_t>(length, std::size_t(report.size()));
    std::memcpy(buffer, report.constData(), n);
    return int(n);
}

int SimHidDevice::write(const unsigned char *data, std::size_t length, std::wstring *error, bool *vanish)
{
    std::unique_lock lock(m_mutex);
    // The device is not marked unplugged here; *vanish tells the caller to do that. The caller
    // must pass it in as false, since it is read again below.
    if (m_vanishOnWrite) {
        m_vanishOnWrite = false;
        *vanish = true;
    }
    if (!m_plugged || *vanish) {
        *error = L"No such device";
        return -1;
    }
    if (m_failWrites > 0) {
        --m_failWrites;
        *error = m_writeFailure;
        return -1;
    }
    if (m_shortWrites == 0)
        return 0; // nothing reached the device
    const QByteArray report(reinterpret_cast<const char *>(data), qsizetype(length));
    m_written.append(report);
    // Only the returned count is shortened: with a limit of 10, a 64-byte write returns 10, yet
    // the whole report is recorded and delivered.
    const int reported = m_shortWrites >= 0 ? std::min(m_shortWrites, int(length)) : int(length);
    // The behaviour may answer through queueInputReport, which locks the same mutex, so holding it
    // here would deadlock.
    lock.unlock();
    m_changed.notify_all();
    if (m_behaviour)
        m_behaviour->onHostWrite(*this, report);
    return reported;
}

} // namespace SimHid
