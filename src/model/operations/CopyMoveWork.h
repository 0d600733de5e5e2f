#pragma once

#include "model/operations/OperationRun.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class UndoAction;

// The source and destination folders of the items a worker copies, kept open while the items come
// from the same two folders: each folder is opened, and its volume asked whether writes are synced,
// once rather than once per item. One per thread. Its owner must drop it (`close`) before either
// folder could be renamed or replaced.
class CopyFolders
{
public:
    // Makes `sourceFolder` and `destinationFolder` the open pair, opening them unless they are
    // already; false (and nothing open) when either cannot be opened.
    bool prepare(QStringView sourceFolder, QStringView destinationFolder);
    void close();

    int source() const { return m_source.get(); }
    int destination() const { return m_destination.get(); }
    bool syncedWrites() const { return m_synced; }
    // What a file created in the destination starts with, where that is plain.
    const std::optional<FileRoutines::CreationRule>& creation() const { return m_creation; }

private:
    QString m_sourcePath;
    QString m_destinationPath;
    FileDescriptor m_source;
    FileDescriptor m_destination;
    bool m_synced = false;
    std::optional<FileRoutines::CreationRule> m_creation;
};

// What a caller of copyItemWithCopyfile may add.
struct CopyItemContext
{
    // Open folders to copy between, when the caller copies many items of one folder.
    CopyFolders* folders = nullptr;
    // The item's size (0 unless a file) as soon as it is read, for its progress.
    std::function<void(uint64_t size)> sizeKnown;
    // The destination lies in a folder built under a hidden name that nobody else sees yet.
    bool privateFolder = false;
    // The item's name in both open folders, when the caller has it already encoded.
    QByteArray name;
    // Whether the copied entry is wanted (to remove a moved source, to undo); without it none is made.
    bool record = true;
    // The caller's folder listing gave the item as a regular file.
    bool listedAsRegularFile = false;
};

// A file of one copy block goes across in one step: following its bytes in flight would only cost
// each small file of a large copy a table entry.
constexpr uint64_t followedInFlightAbove = 1 << 20;

// A CopyItemContext::sizeKnown that counts the file in `progress` (its in-flight bytes only when it
// is larger than one block: a smaller file's bytes come in at its end) and keeps its size in `size`.
std::function<void(uint64_t)> progressSizeReporter(
    OperationProgress& progress, const QUrl& source, uint64_t& size);

// The replaced items' records, (original place, where it was put aside), as pairs to move back.
PairList pairsOfReplacements(const QList<QPair<QUrl, QUrl>>& records);

// Copies and moves of item trees over an operation's run, and the undo of a copy: the entries start
// their work on the run and return at once; the worker side serves every family that copies (the
// parallel copy run, put back, the private trash, device transfers). Made where it is needed; it holds
// only the run, except the record of one parallel run that removes its sources as their copies land.
class CopyMoveWork
{
public:
    explicit CopyMoveWork(OperationRun& run);

    OperationRun& run() const { return m_run; }

    // Copies each pair's source to its destination (the full path of the copy). Main thread.
    void copy(const PairList& pairs);
    // Moves each pair's source to its destination: by renames within one volume, else by copying and
    // removing the copied sources. `sameVolume` forces the choice; `reversing` pairs are appended
    // with their members swapped (undo puts replaced items back with them). Main thread.
    void move(const PairList& pairs, std::optional<bool> sameVolume, const PairList& reversing, bool isUndo);
    // Removes the copies a copy made (to the Trash) and then runs `completion`. Main thread.
    void undoCopy(const PairList& pairs, std::function<void()> completion);
    // The work of Duplicate: each item copied beside itself under the next copy name, one at a time.
    // Worker thread.
    void duplicateRun(const PairList& pairs, std::shared_ptr<UndoAction> undo);

    // Worker side (any thread but the main one).
    // The pair's source takes its destination's name in one step and the item there goes to the
    // Trash, recorded as a replacement; the queue's current element becomes the plain pair.
    void replaceByExchange(const Pair& pair, Queue& queue);
    // The item an exchange swapped out of `destination`, now at `oldItem`, goes to the Trash; when the
    // Trash refuses it, it is kept beside the destination under a copy name and the user is told. Either
    // is recorded as a replacement, so undo brings it back. False when it is still at `oldItem`.
    bool putReplacedItemAside(const QString& oldItem, const QUrl& destination, const char* routine);
    // Copies one item that is not a folder (a folder without its contents), never replacing.
    FileRoutines::CopiedEntry copyItemWithCopyfile(const QUrl& source, const QUrl& destination,
        bool reportProgress, const CopyItemContext& context = {});
    // The same for local paths. `bytesCopied`, when given, hears the bytes copied so far after each block.
    FileRoutines::CopiedEntry copyLocalItem(const QString& sourcePath, const QString& destinationPath,
        const std::function<void(uint64_t copied)>* bytesCopied, const CopyItemContext& context = {});
    void copyWithProgressQueue(const QUrl& source, uint64_t bytesCopied);
    // The same for a file whose bytes are not followed in flight: only the redraw is asked for.
    void copyWithProgressQueue();
    // Gives a filled folder copy its source's mode and times (it stays writable while filled).
    void finishFolder(const QString& source, const QString& target);
    // Copies (and with `removeSource` moves) one item tree. A folder is built under a hidden name and
    // named last; with `replaceExisting` it takes the existing item's place, which goes to the Trash.
    Success copyOrMove(const QUrl& source, const QUrl& destination, Queue* queue, bool removeSource,
        bool quiet, bool replaceExisting = false);
    // Puts the item at `destination` aside (Trash) to make room, recording it. Throws.
    QUrl makeRoom(const QUrl& destination);
    // Names a finished staging item: under `destination`, or in place of the item there.
    void placeStaged(const QString& staging, const QUrl& destination, bool replaceExisting);
    // An item's end in the progress; a failed one (`completed` false) leaves its bytes undone, so a
    // failure never shows as all done.
    void finishItemAccounting(bool quiet, const QUrl& source, uint64_t size, bool completed = true);
    // The progress title and file name of the item a copy or move starts.
    void announceItem(const QUrl& source, bool removeSource, bool quiet);
    // True, after telling the user, when `source` is one of our working folders, which is never removed.
    bool refusesToRemoveWorkingFolder(const QUrl& source);
    // Asks whether to go on when sources that changed while they were moved stayed.
    void reportKeptSources(const QStringList& kept);

    // A parallel copy run that moves: each copied file's source goes as soon as its copy is in place.
    bool removesSourcesAsCopied() const { return m_removesSourcesAsCopied; }
    void setRemovesSourcesAsCopied(bool removes) { m_removesSourcesAsCopied = removes; }
    // While removesSourcesAsCopied: removes the source of a finished copy, unless it changed since
    // it was read (then it stays, and takeKeptSources gives it).
    void unlinkStagedSource(const FileRoutines::CopiedEntry& copied);
    // The sources that stayed because they changed while they were copied, since the last call.
    QStringList takeKeptSources();

private:
    void runCopy(PairList pairs, std::shared_ptr<UndoAction> undo);
    void sequentialCopy(Queue& queue);
    void runMove(PairList pairs, bool acrossVolumes, bool isUndo, std::shared_ptr<UndoAction> undo);
    void finishRun(const PairList& results, std::shared_ptr<UndoAction> undo, std::function<void()> undoBody,
        bool playSound);

    OperationRun& m_run;
    std::atomic<bool> m_removesSourcesAsCopied {false};
    std::mutex m_keptSourcesLock;
    QStringList m_keptSources;
};
