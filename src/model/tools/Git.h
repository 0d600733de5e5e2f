#pragma once

#include "model/tools/GitRepo.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>

// One changed file of a work tree, as the stage-all and unstage-all commands need it.
struct GitChangedFile
{
    QUrl url;
    // The index holds a change; the work tree holds one the index lacks.
    bool staged = false;
    bool unstaged = false;
};

// One item whose changes are to be discarded; `staged` when its index entry differs from the last
// commit, so that the index is put back too.
struct DiscardItem
{
    QUrl url;
    bool staged = false;
};

// What a discard kept so that it can be undone: each file's work-tree item as it was (a copy in a
// private folder, or its absence) and, for staged items, its index entry. The copies go with the
// object.
class DiscardBackup
{
public:
    struct Entry
    {
        QString path;
        // Empty when the file was not in the work tree.
        QString copy;
        bool staged = false;
        // Its index entries before the discard (a conflicted file has several), as `git ls-files -s -z`
        // wrote them; empty when it had none.
        QByteArray indexEntry;
    };
    ~DiscardBackup();
    // Removed with the object, unless an undo that failed emptied it to keep the copies.
    QString folder;
    QList<Entry> entries;
};

// Some files' index entries, to put back later.
struct GitIndexSnapshot
{
    // The files' paths in the index; `entries` as `git ls-files -s -z` wrote them (a file the index
    // lacked has none, a conflicted file several).
    QList<QByteArray> paths;
    QByteArray entries;
};

// The git work behind the file area's commands. Every function blocks: a worker thread only. Paths
// reach git through its standard input, byte for byte and taken literally (a file named "*.txt" or
// ":x" is that file and no pattern). The commands that change a work tree run one at a time per work
// tree: two at once would fail on git's index lock.
namespace Git {

// Held while a command changes the work tree at `root`; a second command on it waits.
std::unique_lock<std::recursive_mutex> lockWorkTree(const QString& root);

// The changed files of the work tree at `root`, in status order; a rename or copy gives its former
// path too. Untracked files only where the repository shows them (readGitStatus). Empty when git
// fails.
QList<GitChangedFile> changedFiles(const QString& root);

// Stages (`git add`) or unstages (`git restore --staged`) the files, in the work tree at `root`.
// With `before`, first keeps the files' index entries there, so that the change can be undone
// exactly (a file staged in part stays so).
GitResult stageURLs(
    const QList<QUrl>& urls, bool stage, const QString& root, GitIndexSnapshot* before = nullptr);

// Gives the files of the snapshot the index entries it kept.
GitResult restoreIndex(const GitIndexSnapshot& snapshot, const QString& root);

// Backs the items up and discards their changes: staged items go back to the last commit, index
// and work tree, the others to the index. `backup` is what restoreDiscarded needs; null when nothing
// was changed. An item that cannot be backed up stops the discard before git runs, and the failure
// names it.
GitResult discardChanges(
    const QList<DiscardItem>& items, const QString& root, std::shared_ptr<DiscardBackup>* backup);

// Puts the backed-up items back as they were before the discard, each copy moved into place. When
// any item cannot be put back the copies stay where they are (the backup no longer removes them) and
// the failure says where.
GitResult restoreDiscarded(DiscardBackup& backup, const QString& root);

} // namespace Git
