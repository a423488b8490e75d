#pragma once

#include "libcorant/IOLoop.h"
#include "libcorant/Task.h"

#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace Corant {

// One opened receiver interface with its I/O thread and its tasks. Tasks
// and callbacks run on the thread that calls runAll().
class Executor
{
public:
    // Null when the I/O thread cannot be started.
    static std::unique_ptr<Executor> create(std::shared_ptr<UsbDevice> device, const Timings &timings);
    ~Executor();
    Executor(const Executor &) = delete;
    Executor &operator=(const Executor &) = delete;

    // A call from inside a run (a callback calling runAllTask) returns at once.
    void runAll();
    bool isRunning() const { return m_running; }
    // A destroy asked for by a callback: the run stops after the current
    // resumption and the caller of the outer run deletes the executor.
    void requestDestroyAfterRun() { m_destroyAfterRun = true; }
    bool destroyAfterRun() const { return m_destroyAfterRun; }

    // Takes ownership of a task and appends it; returns its entry.
    TaskHandle pushTask(Task task);
    // Runs `task` as a child of the awaiting task: co_await executor.child(...).
    TaskAwaiter child(Task task);

    SendAwaiter send(WriteRequestPtr request, int timeoutMs) { return SendAwaiter(this, std::move(request), timeoutMs); }
    SendAwaiter send(WriteRequestPtr request) { return send(std::move(request), writeTimeoutMs); }

    void releaseChannelLock(int key);
    void releaseLocksOf(const TaskPromise *owner);
    void dropPackages(int channel);
    void queueWrite(WriteRequestPtr request);

    const Timings &timings() const { return m_timings; }
    std::size_t taskCount() const { return taskList.size(); }
    std::size_t unclaimedPackageCount() const { return receivedPackages.size(); }
    bool isChannelHeld(int key) const { return heldChannels.count(key) != 0; }

    int writeTimeoutMs;
    int replyTimeoutMs;

private:
    Executor(std::shared_ptr<UsbDevice> device, const Timings &timings);

    bool wakeWaitingTasks();
    void removeFinishedTasks();
    bool handOverPackages();
    bool drainReadQueue();
    TaskClock::time_point nextDeadline() const;

    std::shared_ptr<UsbDevice> device;
    std::shared_ptr<WakeSignal> m_wake;
    std::shared_ptr<WriteQueue> writeQueue;
    std::shared_ptr<ReadQueue> readQueue;
    std::shared_ptr<IOLoop> ioLoop;
    std::vector<TaskHandle> taskList;
    std::vector<PackagePtr> receivedPackages;
    std::thread ioThread;
    std::map<int, const TaskPromise *> heldChannels; // key -> the task holding it
    Timings m_timings;
    bool m_running = false;
    bool m_destroyAfterRun = false;
};

} // namespace Corant
