#pragma once

#include "ota/ui/PendingReceiverUpdate.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace OtaModule {

// The start-up look for a receiver that waits for the rest of its update:
// at each recorded place, the newest record first, and for a record whose
// place does not answer, at the post-mode nodes elsewhere on the bus. Runs
// on the global thread pool and is never waited for: a dropped probe stops
// between devices and ends on its own (the pool is joined when the program
// ends).
class PendingReceiverProbe
{
public:
    struct Found
    {
        enum Kind { None, Waiting, Several } kind = None;
        PendingReceiverUpdate record; // Waiting: the record of that receiver
        QString place;                // Waiting: where it waits now
    };
    using Done = std::function<void(const Found &)>;

    // done runs on context's thread once the probe has its answer, unless
    // context has gone or the probe was cancelled.
    static std::shared_ptr<PendingReceiverProbe> start(QObject *context, Done done);
    void cancel() { m_cancelled = true; }
    bool isRunning() const { return m_running; }

    // The search itself; blocks (one mode query per device). cancelled is
    // asked between devices.
    static Found find(const std::function<bool()> &cancelled = {});

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_running{true};
};

} // namespace OtaModule
