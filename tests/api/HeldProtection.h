#pragma once

#include "platform/InMemoryDataProtection.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// For tests: the in-memory sealing, where each protect() waits for a permit
// (allow) or until `holdMs` has passed, as on a disk that takes that long to
// create the key. Records how many protects began, ended and ran on the GUI
// thread; `failProtect` makes every protect fail once it may go on.
class HeldProtection final : public Platform::DataProtection
{
public:
    explicit HeldProtection(int holdMs, bool failProtect = false) : m_hold(holdMs), m_fail(failProtect) {}

    std::optional<QByteArray> protect(const QByteArray &plain, const QString &description) override
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++onGuiThread;
        ++entered;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_wake.wait_for(lock, m_hold, [this] { return m_permits > 0; }))
                --m_permits;
        }
        auto blob = m_fail ? std::nullopt : m_inner.protect(plain, description);
        ++returned;
        return blob;
    }
    std::optional<QByteArray> unprotect(const QByteArray &blob, const QString &description) override
    {
        return m_inner.unprotect(blob, description);
    }

    // Lets `count` protects go on, waiting ones first.
    void allow(int count = 1000)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_permits += count;
        m_wake.notify_all();
    }

    std::atomic<int> entered{0};
    std::atomic<int> returned{0};
    std::atomic<int> onGuiThread{0};

private:
    Platform::InMemoryDataProtection m_inner;
    std::chrono::milliseconds m_hold;
    bool m_fail;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_permits = 0;
};
