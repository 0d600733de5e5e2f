/*
 * Keeps one stack of folders behind a mutex and parks threads on a condition variable until there
 * is a folder to take or nothing left to wait for. The count of folders being read, raised in
 * next() and lowered in done(), tells a briefly empty stack from a finished walk.
 */
#include "model/search/PendingFolders.h"

void PendingFolders::push(std::vector<Folder> folders)
{
    if (folders.empty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        for (Folder& folder : folders)
            m_folders.push_back(std::move(folder));
    }
    m_ready.notify_all();
}

std::optional<PendingFolders::Folder> PendingFolders::next(const TaskHandle& task)
{
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    m_ready.wait(lock, [&] { return !m_folders.empty() || m_reading == 0 || task.isCancelled(); });
    --m_waiting;
    if (m_folders.empty() || task.isCancelled()) {
        lock.unlock();
        m_ready.notify_all();
        return std::nullopt;
    }
    ++m_reading;
    // Depth first, so that the open folders stay few.
    Folder folder = std::move(m_folders.back());
    m_folders.pop_back();
    return folder;
}

void PendingFolders::done()
{
    // Subfolders must be pushed before this call: with the stack empty and the count at zero,
    // waiters leave.
    bool last = false;
    {
        const std::lock_guard lock(m_mutex);
        last = --m_reading == 0;
    }
    if (last)
        m_ready.notify_all();
}

void PendingFolders::addWalked(const QString& folder)
{
    const std::lock_guard lock(m_mutex);
    m_walked << folder;
}

QStringList PendingFolders::walked()
{
    const std::lock_guard lock(m_mutex);
    return m_walked;
}

int PendingFolders::waiting()
{
    const std::lock_guard lock(m_mutex);
    return m_waiting;
}
