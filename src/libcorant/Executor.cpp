/*
 * Runs coroutine tasks cooperatively on the thread that calls runAll, while an IOLoop thread
 * handles the device. Tasks and their children sit in one flat taskList, and a suspended task's
 * promise says what it waits for. A pass of runAll resumes tasks whose wait is over, destroys
 * finished ones, hands received packages to waiting tasks and then drains readQueue. When a child
 * ends, its result is copied to the parent, which the same loop then resumes.
 */
#include "libcorant/Executor.h"

#include <algorithm>
#include <system_error>

namespace Corant {

void TaskPromise::FinalAwaiter::await_suspend(TaskHandle h) noexcept
{
    completeChildTask(h);
}

// The exception goes no further than this. The coroutine still reaches its final suspend, so a
// waiting parent is woken as usual; locks left in heldChannels would keep other tasks waiting for
// their keys.
void TaskPromise::unhandled_exception() noexcept
{
    if (executor)
        executor->releaseLocksOf(this);
}

// Does not resume the parent itself: AwaitKind::None makes wakeWaitingTasks do so, which keeps
// resumptions in the loop and off the child's stack.
void completeChildTask(TaskHandle finishing) noexcept
{
    TaskPromise &p = finishing.promise();
    if (!p.parent)
        return;
    TaskPromise &parent = p.parent.promise();
    parent.result = p.result;
    parent.awaitKind = AwaitKind::None;
    parent.hasDeadline = false;
}

void SendAwaiter::await_suspend(TaskHandle h)
{
    self = h;
    TaskPromise &p = h.promise();
    // The task and the write queue share the request; wakeWaitingTasks watches its status, and the
    // deadline ends the wait if the status stays Pending.
    p.awaitKind = AwaitKind::WriteDone;
    p.pendingWrite = request;
    p.setDeadline(timeoutMs);
    executor->queueWrite(request);
}

Executor::Executor(std::shared_ptr<UsbDevice> dev, const Timings &timings)
    : writeTimeoutMs(timings.writeTimeoutMs)
    , replyTimeoutMs(timings.replyTimeoutMs)
    , device(std::move(dev))
    , m_wake(std::make_shared<WakeSignal>())
    , writeQueue(std::make_shared<WriteQueue>())
    , readQueue(std::make_shared<ReadQueue>())
    , m_timings(timings)
{
    // Built in the body because m_timings is declared after ioLoop and so is not yet initialised
    // when ioLoop's own initialiser would run.
    ioLoop = std::make_shared<IOLoop>(device, writeQueue, readQueue, m_wake, m_timings);
}

std::unique_ptr<Executor> Executor::create(std::shared_ptr<UsbDevice> device, const Timings &timings)
{
    std::unique_ptr<Executor> ex(new Executor(std::move(device), timings));
    try {
        ex->ioThread = std::thread([loop = ex->ioLoop] { loop->run(); });
    } catch (const std::system_error &) {
        // Destroys the half-built executor; its destructor finds ioThread not joinable and skips
        // the join.
        return nullptr;
    }
    return ex;
}

Executor::~Executor()
{
    ioLoop->requestStop();
    // The join comes before the queues are cleared, so the I/O thread can no longer add to them.
    if (ioThread.joinable())
        ioThread.join();
    heldChannels.clear();
    receivedPackages.clear();
    writeQueue->clear();
    readQueue->clear();
    // Unfinished tasks are destroyed without running on: no callback fires.
    for (TaskHandle h : taskList)
        h.destroy();
    taskList.clear();
}

TaskHandle Executor::pushTask(Task task)
{
    TaskHandle h = task.release();
    h.promise().executor = this;
    taskList.push_back(h);
    return h;
}

TaskAwaiter Executor::child(Task task)
{
    TaskHandle h = pushTask(std::move(task));
    h.promise().heldByParent = true;
    return TaskAwaiter{h};
}

void Executor::queueWrite(WriteRequestPtr request)
{
    writeQueue->push(std::move(request));
    ioLoop->wakeForWrite();
}

void Executor::releaseChannelLock(int key)
{
    heldChannels.erase(key);
}

void Executor::releaseLocksOf(const TaskPromise *owner)
{
    for (auto it = heldChannels.begin(); it != heldChannels.end();)
        it = it->second == owner ? heldChannels.erase(it) : std::next(it);
}

void Executor::dropPackages(int channel)
{
    receivedPackages.erase(std::remove_if(receivedPackages.begin(), receivedPackages.end(),
                                          [&](const PackagePtr &p) { return p->channel == channel; }),
                           receivedPackages.end());
}

bool Executor::wakeWaitingTasks()
{
    bool resumed = false;
    // By index: children appended during the walk are visited in it too.
    // A destroy asked for by a callback ends the walk.
    for (std::size_t i = 0; i < taskList.size() && !m_destroyAfterRun; ++i) {
        // A copy of the handle, since a resumed task may push children and so reallocate taskList.
        TaskHandle h = taskList[i];
        if (h.done())
            continue;
        TaskPromise &p = h.promise();
        bool resume = false;
        switch (p.awaitKind) {
        case AwaitKind::ChannelLock:
            if (!heldChannels.count(p.lockKey)) {
                // The lock is taken for the task before it resumes, so a later waiter for the same
                // key in this walk already finds it held.
                heldChannels.emplace(p.lockKey, &p);
                resume = true;
            }
            break;
        case AwaitKind::None:
            resume = true;
            break;
        case AwaitKind::WriteDone:
            resume = p.pendingWrite && p.pendingWrite->status != WriteStatus::Pending;
            // A write still pending falls through to the deadline check below. The task is resumed
            // either way and must read the request's status to tell the two apart.
            [[fallthrough]];
        default:
            if (!resume && p.hasDeadline && TaskClock::now() > p.deadline) {
                // A reply wait that timed out must see a null package, not one left from an
                // earlier wait.
                if (p.awaitKind == AwaitKind::Reply)
                    p.receivedPackage.reset();
                resume = true;
            }
            break;
        }
        if (resume) {
            // Cleared before the resumption, because the task sets its next wait while it runs;
            // clearing afterwards would wipe that out.
            p.awaitKind = AwaitKind::None;
            p.hasDeadline = false;
            h.resume();
            resumed = true;
        }
    }
    return resumed;
}

void Executor::removeFinishedTasks()
{
    auto keep = std::remove_if(taskList.begin(), taskList.end(), [](TaskHandle h) {
        // A finished child stays in the list while heldByParent is set, as the parent may still
        // refer to its frame.
        if (h.done() && !h.promise().heldByParent) {
            h.destroy();
            return true;
        }
        return false;
    });
    taskList.erase(keep, taskList.end());
}

static bool takes(const TaskPromise &p, const ReadDataPackage &package)
{
    if (p.awaitKind != AwaitKind::Reply || p.replyChannel != package.channel)
        return false;
    switch (p.replyKind) {
    case ReplyKind::Carry:
        return package.opcode == 0;
    case ReplyKind::Link:
        return package.opcode != 0;
    case ReplyKind::Any:
        break;
    }
    return true;
}

bool Executor::handOverPackages()
{
    bool resumed = false;
    for (std::size_t i = 0; i < receivedPackages.size() && !m_destroyAfterRun;) {
        TaskHandle taker{};
        // The first matching task in list order gets the package. The search ends before the
        // resumption, which may grow taskList and invalidate this loop's iterators.
        for (TaskHandle h : taskList) {
            if (!h.done() && takes(h.promise(), *receivedPackages[i])) {
                taker = h;
                break;
            }
        }
        if (!taker) {
            ++i;
            continue;
        }
        TaskPromise &p = taker.promise();
        p.receivedPackage = receivedPackages[i];
        p.awaitKind = AwaitKind::None;
        p.hasDeadline = false;
        // The index stays put, as the next package moves into this slot. The erase comes before
        // the resumption, since the task may call dropPackages and shift the entries.
        receivedPackages.erase(receivedPackages.begin() + static_cast<std::ptrdiff_t>(i));
        taker.resume();
        resumed = true;
    }
    return resumed;
}

bool Executor::drainReadQueue()
{
    bool any = false;
    PackagePtr p;
    while (readQueue->tryPop(p)) {
        receivedPackages.push_back(std::move(p));
        any = true;
    }
    return any;
}

TaskClock::time_point Executor::nextDeadline() const
{
    // Nothing is due without a deadline; look again now and then anyway.
    auto next = TaskClock::now() + std::chrono::milliseconds(m_timings.ioIdleWaitMs);
    for (TaskHandle h : taskList) {
        const TaskPromise &p = h.promise();
        // wakeWaitingTasks tests for strictly later than the deadline, so waking exactly on it
        // would find nothing due; the extra microsecond avoids that empty pass.
        if (!h.done() && p.hasDeadline)
            next = std::min(next, p.deadline + std::chrono::microseconds(1));
    }
    return next;
}

void Executor::runAll()
{
    if (m_running)
        return;
    // Resets the flag on every way out, exceptions included; a flag left set would turn each later
    // runAll into a no-op.
    struct RunningFlag
    {
        bool &flag;
        explicit RunningFlag(bool &f) : flag(f) { flag = true; }
        ~RunningFlag() { flag = false; }
    } running(m_running);
    while (!taskList.empty() && !m_destroyAfterRun) {
        // Read before the pass, so that waitUntil can tell a signal raised during the pass from
        // those already dealt with.
        const std::uint64_t seen = m_wake->sequence();
        bool progressed = wakeWaitingTasks();
        removeFinishedTasks();
        progressed = handOverPackages() || progressed;
        progressed = drainReadQueue() || progressed;
        if (!progressed && !taskList.empty())
            m_wake->waitUntil(seen, nextDeadline());
    }
}

} // namespace Corant
