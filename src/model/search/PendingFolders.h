#pragma once

#include "model/files/TaskHandle.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// Folders waiting to be read, shared by the threads of a walk; the walk ends when none is waiting and
// no thread is reading one. A thread takes a folder with next(), pushes the subfolders it finds, and
// says done() once it has read it. Any thread.
class PendingFolders
{
public:
    using Folder = std::pair<QString, uint64_t>;

    void push(std::vector<Folder> folders);
    // The next folder and its scope's device; waits while others still read folders that may add
    // more. None when the walk is over or cancelled.
    std::optional<Folder> next(const TaskHandle& task);
    // The folder taken by the last next() of this caller is read.
    void done();
    void addWalked(const QString& folder);
    QStringList walked();
    // Threads waiting in next(); for tests.
    int waiting();

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<Folder> m_folders;
    // Folders taken and not yet read: their threads may still add more.
    int m_reading = 0;
    int m_waiting = 0;
    QStringList m_walked;
};
