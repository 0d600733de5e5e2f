/*
 * Adds up what lies below a folder with one recursive walk and a small visitor per total. The walk
 * reads a folder batch by batch, hands each entry to the visitor, and descends into the subfolders
 * it noted only when the listing is done. A false result means cancelled and passes up through
 * every level, so that the callers drop their partial sums; skipped items raise m_errors, which
 * the callers copy to hadErrors after a completed walk.
 */
#include "model/utilities/ItemSizes.h"

#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QFile>

#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// A depth-first walk below a folder that hands every item's attributes to `visit`.
class SizeWalk
{
public:
    using Visit = std::function<void(const FileAttributes&)>;

    SizeWalk(const CancellationCheck& isCancelled, Visit visit)
        : m_isCancelled(isCancelled)
        , m_visit(std::move(visit))
    { }

    // False when cancelled.
    bool run(const QUrl& url)
    {
        std::unique_ptr<DirectoryEnumerator> root;
        try {
            root = std::make_unique<DirectoryEnumerator>(
                localFilePath(url), DirectoryEnumerator::Option::StatEntries);
        } catch (const SystemError& error) {
            // A file has nothing below it; anything else that cannot be opened is an error.
            if (error.posixCode() != ENOTDIR)
                m_errors = true;
            // True because nothing was cancelled: the sums stay zero, and m_errors tells a file
            // from a folder that failed to open.
            return true;
        }
        return walk(std::move(root));
    }

    bool hadErrors() const { return m_errors; }

private:
    bool walk(std::unique_ptr<DirectoryEnumerator> folder)
    {
        std::vector<QByteArray> subfolders;
        for (;;) {
            std::vector<DirectoryEntry> batch;
            try {
                batch = folder->nextBatch();
            } catch (const SystemError&) {
                m_errors = true;
                // Ends only this folder's listing; the subfolders noted so far are still walked.
                break;
            }
            if (batch.empty())
                break;
            for (const DirectoryEntry& entry : batch) {
                // Asked before the entry is visited; an empty function never cancels.
                if (m_isCancelled && m_isCancelled())
                    return false;
                if (!entry.attributes) {
                    // Gone between listing and reading: skipped, not the end of the count.
                    if (entry.vanished()) {
                        m_errors = true;
                        continue;
                    }
                    // Thrown outside the try blocks of the walk, so it leaves every level and
                    // reaches the caller.
                    throw SystemError::file(entry.statError, folder->path() + u'/' + entry.fileName(), false);
                }
                m_visit(*entry.attributes);
                if (entry.attributes->isDirectory())
                    subfolders.push_back(entry.name);
            }
        }
        // Going deeper keeps only this folder's descriptor, not its read buffer.
        const FileDescriptor descriptor(::dup(folder->fd()));
        // The descriptor has to be duplicated before this, as the enumerator cannot be asked for
        // it afterwards.
        folder.reset();
        for (const QByteArray& name : subfolders) {
            std::unique_ptr<DirectoryEnumerator> child;
            try {
                // Opened by its bare name relative to the parent's descriptor, so no full path has
                // to be built.
                child = std::make_unique<DirectoryEnumerator>(
                    descriptor.get(), name, DirectoryEnumerator::Option::StatEntries);
            } catch (const SystemError&) {
                m_errors = true;
                continue;
            }
            if (!walk(std::move(child)))
                return false;
        }
        return true;
    }

    // A reference: the caller's function must outlive the walk.
    const CancellationCheck& m_isCancelled;
    Visit m_visit;
    bool m_errors = false;
};

} // namespace

std::pair<qint64, quint64> totalFileSize(
    const QUrl& url, bool& hadErrors, const CancellationCheck& isCancelled)
{
    qint64 count = 0;
    quint64 bytes = 0;
    SizeWalk walk(isCancelled, [&](const FileAttributes& attributes) {
        // Folders count as items but add no bytes: a subfolder holding one file of 10 bytes gives
        // (2, 10).
        ++count;
        if (attributes.isRegularFile())
            bytes += attributes.size;
    });
    if (!walk.run(url))
        return {0, 0};
    if (walk.hadErrors())
        hadErrors = true;
    return {count, bytes};
}

std::optional<TreeSizes> treeSizes(const QUrl& url, bool& hadErrors, const CancellationCheck& isCancelled)
{
    TreeSizes sizes;
    SizeWalk walk(isCancelled, [&](const FileAttributes& attributes) {
        if (attributes.isRegularFile()) {
            sizes.bytes += attributes.size;
            sizes.allocated += attributes.allocatedSize;
        }
    });
    if (!walk.run(url))
        return std::nullopt;
    if (walk.hadErrors())
        hadErrors = true;
    return sizes;
}

quint64 allocatedSizeOfItems(const QUrl& url, bool& hadErrors, const CancellationCheck& isCancelled)
{
    quint64 bytes = 0;
    SizeWalk walk(isCancelled, [&](const FileAttributes& attributes) {
        if (attributes.isRegularFile())
            bytes += attributes.allocatedSize;
    });
    // An empty folder gives 0 as well; treeSizes tells the two apart.
    if (!walk.run(url))
        return 0;
    if (walk.hadErrors())
        hadErrors = true;
    return bytes;
}
