#pragma once

#include "libcorant/ReadDataPackage.h"
#include "libcorant/WriteDataRequest.h"

#include <chrono>
#include <coroutine>
#include <utility>

namespace Corant {

class Executor;
struct TaskPromise;
using TaskHandle = std::coroutine_handle<TaskPromise>;
using TaskClock = std::chrono::steady_clock;

enum class AwaitKind : int { None = 0, WriteDone = 1, Reply = 2, ChildTask = 3, Delay = 4, ChannelLock = 5 };

// Which link frames a Reply wait takes: a headset's channel can carry both
// its update frames (Carry) and, for id 1, the receiver's link replies.
enum class ReplyKind : int { Any = 0, Carry = 1, Link = 2 };

// A resumable procedure with a bool result; starts suspended, owns its frame.
// Write `bool ok = co_await ...; if (!ok)`: g++ 12 miscompiles a co_await
// inside an if condition (the frame's reference parameters get lost), and
// rejects braced temporaries such as Bytes{...} inside a coroutine body.
class Task
{
public:
    using promise_type = TaskPromise;

    Task() = default;
    explicit Task(TaskHandle h) : m_handle(h) {}
    Task(Task &&other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task &operator=(Task &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;
    ~Task() { reset(); }

    TaskHandle release() { return std::exchange(m_handle, {}); }
    TaskHandle handle() const { return m_handle; }

private:
    void reset()
    {
        if (m_handle)
            m_handle.destroy();
        m_handle = {};
    }

    TaskHandle m_handle;
};

struct TaskPromise
{
    AwaitKind awaitKind = AwaitKind::None;
    int replyChannel = -1;
    ReplyKind replyKind = ReplyKind::Any;
    int lockKey = -1;
    WriteRequestPtr pendingWrite;
    PackagePtr receivedPackage;
    bool hasDeadline = false;
    TaskClock::time_point deadline{};
    TaskHandle parent{};
    bool result = false;
    bool heldByParent = false;
    Executor *executor = nullptr;

    Task get_return_object() noexcept { return Task(TaskHandle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter
    {
        bool await_ready() noexcept { return false; }
        void await_suspend(TaskHandle h) noexcept;
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_value(bool value) noexcept { result = value; }
    // Ends the task as if its body had returned; its channel locks go free.
    void unhandled_exception() noexcept;

    void setDeadline(int ms)
    {
        hasDeadline = true;
        deadline = TaskClock::now() + std::chrono::milliseconds(ms);
    }
};

// Called as a task's very last step.
void completeChildTask(TaskHandle finishing) noexcept;

struct SendAwaiter
{
    SendAwaiter(Executor *ex, WriteRequestPtr req, int timeout)
        : executor(ex), request(std::move(req)), timeoutMs(timeout)
    {
    }

    Executor *executor;
    WriteRequestPtr request;
    int timeoutMs;
    TaskHandle self{};

    // A refused (null) frame fails at once, without suspending.
    bool await_ready() const noexcept { return !request; }
    void await_suspend(TaskHandle h);
    // True when the request went out before the deadline.
    bool await_resume() noexcept
    {
        if (self)
            self.promise().pendingWrite.reset();
        return request && request->status == WriteStatus::Written;
    }
};

struct ReplyAwaiter
{
    int channel;
    int timeoutMs;
    ReplyKind kind = ReplyKind::Any;
    TaskHandle self{};

    bool await_ready() const noexcept { return false; }
    void await_suspend(TaskHandle h) noexcept
    {
        self = h;
        TaskPromise &p = h.promise();
        p.awaitKind = AwaitKind::Reply;
        p.replyChannel = channel;
        p.replyKind = kind;
        p.setDeadline(timeoutMs);
    }
    // The handed package, or null when the deadline came first.
    PackagePtr await_resume() noexcept { return std::exchange(self.promise().receivedPackage, nullptr); }
};

struct ChannelLockAwaiter
{
    int key;

    bool await_ready() const noexcept { return false; }
    void await_suspend(TaskHandle h) noexcept
    {
        TaskPromise &p = h.promise();
        p.awaitKind = AwaitKind::ChannelLock;
        p.lockKey = key;
        p.hasDeadline = false;
    }
    void await_resume() noexcept {}
};

struct DelayAwaiter
{
    int ms;

    bool await_ready() const noexcept { return false; }
    void await_suspend(TaskHandle h) noexcept
    {
        h.promise().awaitKind = AwaitKind::Delay;
        h.promise().setDeadline(ms);
    }
    void await_resume() noexcept {}
};

// Created by Executor::child(); resumes the child at once.
struct TaskAwaiter
{
    TaskHandle child;

    bool await_ready() const noexcept { return false; }
    TaskHandle await_suspend(TaskHandle parent) noexcept
    {
        parent.promise().awaitKind = AwaitKind::ChildTask;
        parent.promise().hasDeadline = false;
        child.promise().parent = parent;
        return child;
    }
    bool await_resume() noexcept
    {
        child.promise().heldByParent = false;
        return child.promise().result;
    }
};

} // namespace Corant
