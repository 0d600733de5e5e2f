#pragma once

#include "model/operations/CopyErrorDesk.h"
#include "model/operations/Queue.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

class CopyMoveWork;
struct StagedFolder;

// One job of the parallel copy run: a top-level item of the operation's queue, or files of one
// folder that a folder job found and handed back so that every worker can take them.
struct CopyJob
{
    struct Item
    {
        int index;
        Pair element;
    };
    // Files of one folder go out together: workers writing into different folders do not wait for
    // each other's file creation, which the file system serialises per folder.
    struct Files
    {
        QString sourceFolder;
        QString targetFolder;
        QStringList names;
        // The folder being built that the files belong to; it is named when its last file is in.
        std::shared_ptr<StagedFolder> folder;
        // Per name: the folder listing gave it as a regular file.
        QList<bool> listedRegular;
    };
    std::variant<Item, Files> job;
};

// Hands out the jobs of one parallel copy run: waiting file jobs first, then the next pending item.
// Holds the workers while the user pauses or a question is open. Any thread.
class CopyJobSource
{
public:
    CopyJobSource(CopyMoveWork& work, Queue& queue);

    // The next job; none once the operation is cancelled, or when nothing is waiting, nothing is
    // pending and no item or job of files is still being worked on.
    std::optional<CopyJob> next();
    // Queues files to copy; gives them back when `maximumWaitingFiles` are already waiting, for the
    // caller to copy itself.
    std::optional<CopyJob::Files> offerFiles(CopyJob::Files job);
    // Waits while the user pauses or a question is open; false once the operation is cancelled.
    bool waitWhileHeld();
    void itemEnded();
    // A job of files that `next` gave out has ended.
    void filesEnded();

    // Files of one folder per job at most: a larger folder is shared out in jobs of this size. A job
    // whose worker meets a large file gives its other files back.
    static constexpr qsizetype filesPerJob = 128;
    static constexpr qsizetype maximumWaitingFiles = 4096;

private:
    CopyMoveWork& m_work;
    Queue& m_queue;
    std::mutex m_lock;
    // Wakes idle workers when a file job is queued or an item ends.
    std::condition_variable m_changed;
    std::deque<CopyJob::Files> m_fileJobs;
    qsizetype m_waitingFiles = 0;
    int m_activeItems = 0;
    int m_activeFileJobs = 0;
};

// Copies the queue's items with `workerCount` workers at once; returns when all have ended.
// Never throws. Not on the main thread.
void copyRun(CopyMoveWork& work, Queue& queue, int workerCount);
