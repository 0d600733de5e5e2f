#pragma once

#include "model/operations/OperationRun.h"

#include <QList>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

class UndoAction;

// Moves to the Trash and back, permanent deletions and cuts over an operation's run (the entries are
// FileOperation's moveToTrash, putBack, pasteBack, deleteItems, cut and cutViaTrash), and the one
// step that moves an item into a trash, which other families use too. The answer "delete all" holds
// for the work it was given in.
class TrashWork
{
public:
    explicit TrashWork(OperationRun& run);

    // Main thread.
    void moveToTrash(const QList<QUrl>& urls);
    void putBack(const PairList& pairs);
    void pasteBack(const PairList& pairs);
    void deleteItems(const QList<QUrl>& urls);
    static void cut(const QList<QUrl>& urls);
    void cutViaTrash(const QList<QUrl>& urls, bool isInTrash);
    static bool cutIsPlain(const QList<QUrl>& urls, bool isInTrash);

    // Worker side.
    // The one step into a trash: the Trash, else the private trash (always with
    // `forcePrivateTrash`, else when the setting allows), else — asked — a permanent deletion. True
    // when the item now lies in a trash (`resultingItemURL` says where). Throws what cannot be asked.
    // Worker thread.
    bool trashItem(const QUrl& url, QUrl* resultingItemURL, bool isCalled, bool forcePrivateTrash);

    // A folder moved into the private trash on another volume: the parallel copy run with each file's
    // source removed as soon as its copy is in place, then the emptied source folders bottom-up.
    struct PrivateTrashCopy
    {
        // Whether the source folder is gone; none when nothing arrived.
        std::optional<bool> sourceRemoved;
        // Where the folder now is (or was asked to go, when nothing arrived).
        QUrl destination;
    };
    // None when not handled here (a file, or fewer than two copy workers): the caller moves the item.
    // Worker thread.
    std::optional<PrivateTrashCopy> copyIntoPrivateTrash(const QUrl& source, const QUrl& destination);
    // Removes every empty folder of the tree, deepest first, then the root; never follows a link and
    // never removes a folder that holds anything. With `copiedTo`, only folders whose counterpart under
    // it is a folder: one never copied stays even when empty. True when the root itself went.
    bool removeEmptyFolderTree(const QUrl& root, const std::optional<QUrl>& copiedTo = std::nullopt);

private:
    void startMoveToTrash(const QList<QUrl>& urls, bool cut);
    void runMoveToTrash(const PairList& pairs, std::shared_ptr<UndoAction> undo, bool cut);
    void startPutBack(const PairList& pairs, bool cut);
    void runPutBack(const PairList& pairs, std::shared_ptr<UndoAction> undo, bool cut);
    void removeQueueItem(const QUrl& url);
    void sequentialDelete(Queue& queue);
    void deleteInParallel(Queue& queue, int workerCount);

    OperationRun& m_run;
    std::atomic<bool> m_deleteAllPermanently {false};
};

// How many workers remove `urls` at once: 1 for device items, at most 4 with a network volume, else 6.
int deleteWorkerCount(const QList<QUrl>& urls);
