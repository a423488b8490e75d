#pragma once

#include <atomic>

namespace OtaModule {

// Shared by the update's owner and its worker: the first update frame and a
// cancellation race for it, and exactly one wins. Before the first frame the
// device is unchanged, so the update may be dropped at once; after it the
// image must run to its end.
class OtaStartGate
{
public:
    // The worker, right before the first update frame: false once cancelled.
    bool tryStart()
    {
        int expected = Idle;
        return m_state.compare_exchange_strong(expected, Started) || expected == Started;
    }
    // The owner: false once the frames have begun.
    bool cancel()
    {
        int expected = Idle;
        return m_state.compare_exchange_strong(expected, Cancelled) || expected == Cancelled;
    }
    bool isCancelled() const { return m_state == Cancelled; }

private:
    enum { Idle, Started, Cancelled };
    std::atomic<int> m_state{Idle};
};

} // namespace OtaModule
