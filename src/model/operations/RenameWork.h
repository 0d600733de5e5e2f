#pragma once

#include "model/operations/OperationRun.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class UndoAction;
struct LocalRenameBatch;

// Renames of items, volumes and batches over an operation's run, as FileOperation's rename,
// performRename, renameVolumeOrItem and batchRename say. Main thread.
class RenameWork
{
public:
    explicit RenameWork(OperationRun& run);

    void performRename(
        const QString& oldPath, const QString& newPath, bool select, std::function<void(bool renamed)> done);
    void rename(const QUrl& item, const QUrl& newURL, bool select, std::function<void(bool renamed)> done);
    void renameVolumeOrItem(
        const QUrl& volume, const QString& newName, std::function<void(bool renamed)> done);
    void batchRename(const PairList& pairs, std::function<void()> completion);

private:
    void batchRenameRun(PairList pairs, std::shared_ptr<UndoAction> undo, std::function<void()> completion);
    // A batch whose new names reuse its old names (a swap, a chain, a change of case alone): items go
    // to their new names in an order where each name is free when taken, one item of each cycle by a
    // temporary name; a failure gives every moved item its old name back. Returns the pairs renamed:
    // all, or none.
    PairList stagedBatchRename(const LocalRenameBatch& batch);

    OperationRun& m_run;
};
