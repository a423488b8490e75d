#pragma once

#include "platform/HidHotplugSource.h"

#include <atomic>

namespace Platform {

// An in-memory source for tests: reports a change when told to. notify() may
// be called from any thread; the signal comes on the source's own thread.
class ManualHidHotplugSource final : public HidHotplugSource
{
    Q_OBJECT
public:
    explicit ManualHidHotplugSource(QObject *parent = nullptr);

    bool start() override;
    void stop() override;
    bool isActive() const override { return m_active; }
    QString kind() const override { return QStringLiteral("manual"); }

    // Knob: the next `count` start() calls fail.
    void failStarts(int count) { m_failStarts = count; }
    int startCalls() const { return m_startCalls; }

    void notify();

private:
    std::atomic<bool> m_active{false};
    std::atomic<int> m_failStarts{0};
    std::atomic<int> m_startCalls{0};
};

} // namespace Platform
