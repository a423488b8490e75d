#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace Corant {

// The two queues between a task thread and its I/O thread. push adds at the
// front, tryPop takes the oldest from the back.
template<typename T>
class BlockingQueue
{
public:
    void push(T value)
    {
        {
            std::lock_guard lock(m_mutex);
            m_items.push_front(std::move(value));
        }
        m_cv.notify_one();
    }

    bool tryPop(T &out)
    {
        std::lock_guard lock(m_mutex);
        if (m_items.empty())
            return false;
        out = std::move(m_items.back());
        m_items.pop_back();
        return true;
    }

    // Sleeps until an element is there, wake() was called or the time-out
    // passed, so that an idle consumer does not spin.
    void waitForItem(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, timeout, [&] { return !m_items.empty() || m_woken; });
        m_woken = false;
    }

    void wake()
    {
        {
            std::lock_guard lock(m_mutex);
            m_woken = true;
        }
        m_cv.notify_all();
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_items.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<T> m_items;
    bool m_woken = false;
};

} // namespace Corant
