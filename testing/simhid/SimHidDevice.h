#pragma once

#include "DeviceBehaviour.h"

#include "platform/HidBackend.h"

#include <QByteArray>
#include <QList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace SimHid {

// What enumeration shows of a simulated interface.
struct SimDeviceSpec
{
    std::string node; // the part that is opened, e.g. "/dev/hidraw-sim0"
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    int interfaceNumber = -1;
    std::uint16_t usagePage = 0;
    std::wstring product;
    std::wstring serial;
};

// One simulated HID interface on the simulated bus: input reports, fault
// knobs and a recorder of what the host did. Thread-safe.
class SimHidDevice
{
public:
    SimHidDevice(SimDeviceSpec spec, std::shared_ptr<DeviceBehaviour> behaviour);

    const SimDeviceSpec &spec() const { return m_spec; }
    // The published path: node, then "#vid_…&pid_…&mi_…".
    std::string path() const;
    // The record enumeration and the open device give.
    Platform::HidDeviceRecord record() const;
    bool isPlugged() const;

    // Device to host: one input report for the next read; lost while the
    // device is not open.
    void queueInputReport(const QByteArray &report);

    // --- fault knobs ---
    void failNextOpens(int count);
    void failNonBlocking(bool fail);
    // The next `count` reads fail with `reason` as the device's error text.
    void failNextReads(int count, const std::wstring &reason = L"simulated read error");
    void failNextWrites(int count, const std::wstring &reason = L"simulated write error");
    // Writes report at most `bytes` written (0: zero writes); -1 switches it off.
    void setShortWrites(int bytes);
    // The next write unplugs the device before it completes, as a device
    // pulled out in the middle of a transfer.
    void vanishOnNextWrite();
    // The open device cannot tell its vendor and product (no device information).
    void hideDeviceInfo(bool hide);
    // Every read blocks at least this long, whatever its time-out.
    void setReadStall(int ms);
    // Called at the start of every read, on the reading thread.
    void setReadHook(std::function<void()> hook);

    // --- recorder ---
    QList<QByteArray> writtenReports() const;
    int openCount() const;
    int openHandles() const;
    int readCalls() const;
    // Waits until the host has written at least `count` reports.
    bool waitForWrites(int count, int timeoutMs) const;

private:
    friend class SimHidBackend;
    friend class SimOpenDevice;

    // Used by the bus and by open handles.
    bool takeOpenFailure();
    void markUnplugged();
    void opened();
    void closed();
    int read(unsigned char *buffer, std::size_t length, int timeoutMs, std::wstring *error);
    int write(const unsigned char *data, std::size_t length, std::wstring *error, bool *vanish);
    bool nonBlockingFails() const;
    bool infoHidden() const;
    DeviceBehaviour *behaviour() const { return m_behaviour.get(); }

    const SimDeviceSpec m_spec;
    const std::shared_ptr<DeviceBehaviour> m_behaviour;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<QByteArray> m_input;
    bool m_plugged = true;
    int m_failOpens = 0;
    bool m_failNonBlocking = false;
    int m_failReads = 0;
    std::wstring m_readFailure;
    int m_failWrites = 0;
    std::wstring m_writeFailure;
    int m_shortWrites = -1;
    bool m_vanishOnWrite = false;
    bool m_hideInfo = false;
    int m_readStallMs = 0;
    std::function<void()> m_readHook;
    QList<QByteArray> m_written;
    int m_openCount = 0;
    int m_openHandles = 0;
    int m_readCalls = 0;
};

} // namespace SimHid
