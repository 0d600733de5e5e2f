#pragma once

#include <atomic>
#include <memory>

// The handle of a piece of background work that can be asked to stop. The work checks
// isCancelled() where it can stop; cancel() never waits. Copies share one flag. Any thread.
class TaskHandle
{
public:
    TaskHandle()
        : m_cancelled(std::make_shared<std::atomic_bool>(false))
    { }

    void cancel() const { m_cancelled->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_cancelled->load(std::memory_order_relaxed); }
    // The same piece of work: a copy of this handle.
    friend bool operator==(const TaskHandle& a, const TaskHandle& b)
    {
        return a.m_cancelled == b.m_cancelled;
    }

private:
    std::shared_ptr<std::atomic_bool> m_cancelled;
};
