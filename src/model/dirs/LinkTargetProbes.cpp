#include "model/dirs/LinkTargetProbes.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirTree.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DirectoryReadAhead.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

constexpr auto probeLimit = std::chrono::milliseconds(2000);
// Entries looked at in a folder a window reads before its read is asked.
constexpr qsizetype firstLookEntries = 4096;

QString folderOfPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Shared by a waiting caller and its probe thread; `finished` is under the dead set's lock.
struct Outcome
{
    bool finished = false;
    std::binary_semaphore signal {0};
};

QString withoutTrailingSlash(QString path)
{
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The newest window read of a folder, for `folderHasChildren`.
struct ListedFolder
{
    std::mutex mutex;
    std::condition_variable ended;
    quint64 read = 0;
    QString path;
    bool done = false;
    std::optional<FileTime> modified;
    std::optional<bool> holdsChildren;
};

ListedFolder& listedFolder()
{
    static ListedFolder listed;
    return listed;
}

bool isBeingListed(const QString& path)
{
    ListedFolder& listed = listedFolder();
    const std::lock_guard lock(listed.mutex);
    return listed.path == path;
}

// The answer of the window's read of `path`, waiting for it while it runs; none without one, or
// when an entry may have come, gone or been renamed since the read began.
std::optional<bool> listedFolderHoldsChildren(const QString& path)
{
    ListedFolder& listed = listedFolder();
    std::unique_lock lock(listed.mutex);
    if (listed.path != path)
        return std::nullopt;
    const quint64 read = listed.read;
    listed.ended.wait_for(lock, probeLimit, [&] { return listed.done || listed.read != read; });
    if (listed.read != read || !listed.done || !listed.holdsChildren || !listed.modified)
        return std::nullopt;
    const FileTime modified = *listed.modified;
    const bool holds = *listed.holdsChildren;
    lock.unlock();
    // A time of whole seconds may hide a change made in the second the read began.
    if (modified.time_since_epoch() % std::chrono::seconds(1) == std::chrono::nanoseconds(0))
        return std::nullopt;
    try {
        if (statAttributes(path, true).modified != modified)
            return std::nullopt;
    } catch (const SystemError&) {
        return std::nullopt;
    }
    return holds;
}

void statTarget(const QString& target)
{
    try {
        statAttributes(target, true);
    } catch (const SystemError&) { }
}

} // namespace

bool probeLinkTarget(
    const QString& linkPath, const QString& target, const std::function<void(const QString&)>& query)
{
    if (!volumeIsResponsive(target))
        return false;
    DeadLinkTargets& dead = deadLinkTargets();
    {
        const std::lock_guard guard(dead.lock);
        if (dead.paths.contains(target))
            return false;
    }
    auto outcome = std::make_shared<Outcome>();
    // A thread of its own: a stuck status query must not hold a pool's thread. It is never
    // cancelled and ends when the file system answers.
    std::thread([outcome, target, linkPath, query] {
        query(target);
        DeadLinkTargets& set = deadLinkTargets();
        bool wasDead = false;
        {
            const std::lock_guard guard(set.lock);
            outcome->finished = true;
            wasDead = set.paths.remove(target);
        }
        outcome->signal.release();
        if (wasDead) {
            const QString folder = folderOfPath(linkPath);
            // A target written off has answered after all: the folder holding the link may now show it.
            DispatchQueue::main().async([folder] {
                DirTree& tree = DirTree::shared();
                for (const DirItemPtr& node : tree.matchRootSections(tree.allData, folder)) {
                    if (node->populated)
                        tree.repopulateNode(tree.allData, node->key(), true);
                }
            });
        }
    }).detach();

    if (outcome->signal.try_acquire_for(probeLimit))
        return true;
    const std::lock_guard guard(dead.lock);
    if (!outcome->finished)
        dead.paths.insert(target);
    return outcome->finished;
}

DeadLinkTargets& deadLinkTargets()
{
    static DeadLinkTargets targets;
    return targets;
}

std::optional<QString> symlinkTargetPath(const QString& linkPath)
{
    QString text;
    try {
        // Read whole, however long: a cut target would name another place.
        text = readSymbolicLink(linkPath);
    } catch (const SystemError&) {
        return std::nullopt;
    }
    if (text.isEmpty())
        return std::nullopt;
    if (!text.startsWith(u'/'))
        text = folderOfPath(linkPath) + u'/' + text;

    QStringList taken;
    for (const QString& component : text.split(u'/', Qt::SkipEmptyParts)) {
        if (component == u".")
            continue;
        if (component == u"..") {
            if (!taken.isEmpty())
                taken.removeLast();
            continue;
        }
        taken.append(component);
    }
    return u'/' + taken.join(u'/');
}

bool symlinkTargetIsReachable(const QString& linkPath)
{
    const std::optional<QString> target = symlinkTargetPath(linkPath);
    if (!target || !volumeNameOfPath(*target))
        return true;
    return probeLinkTarget(linkPath, *target, statTarget);
}

namespace {

// The look itself, as `folderHasChildren` tells it.
FolderChildren lookAtChildren(const QString& base, qsizetype entryLimit)
{
    std::vector<QString> links;
    try {
        DirectoryEnumerator enumerator(base);
        // Told from the name's bytes: a large folder's names are neither copied nor decoded for this.
        const auto end = enumerator.visitEntries(
            [&](QByteArrayView name, DirectoryEntryType type) {
                if (type == DirectoryEntryType::Directory || ArchiveFormats::fromEncodedFileName(name))
                    return false;
                if (type == DirectoryEntryType::SymbolicLink) {
                    const QString decoded = decodedFileName(name.toByteArray());
                    links.push_back(base == u"/" ? u'/' + decoded : base + u'/' + decoded);
                }
                return true;
            },
            entryLimit);
        if (end == DirectoryEnumerator::VisitEnd::Stopped)
            return {true, false};
        if (end == DirectoryEnumerator::VisitEnd::LimitReached)
            return {false, false, false};
    } catch (const SystemError&) {
        return {false, true};
    }

    for (const QString& link : links) {
        const std::optional<QString> target = symlinkTargetPath(link);
        if (target && volumeNameOfPath(*target) && !probeLinkTarget(link, *target, statTarget))
            continue;
        try {
            if (statAttributes(link, true).isDirectory())
                return {true, false};
        } catch (const SystemError&) { }
    }
    return {false, false};
}

} // namespace

FolderChildren folderHasChildren(const QUrl& folder, qsizetype entryLimit)
{
    if (!folder.toString().endsWith(u'/'))
        return {false, false};
    const QString base = withoutTrailingSlash(localFilePath(folder));
    // A folder read ahead whole without a folder, an archive or a link among its entries holds none.
    // The read is waited for only where a look would read every entry too.
    if (entryLimit < 0 && DirectoryReadAhead::holdsAny(base) == false)
        return {false, false};
    // A folder a window reads is looked at only as far as its first entries, which mostly tell at
    // once; the window's read tells the rest.
    if (isBeingListed(base)) {
        const qsizetype firstLook
            = entryLimit >= 0 ? std::min(entryLimit, firstLookEntries) : firstLookEntries;
        const FolderChildren first = lookAtChildren(base, firstLook);
        if (first.known || firstLook == entryLimit)
            return first;
        if (const std::optional<bool> listed = listedFolderHoldsChildren(base))
            return {*listed, false};
    }
    return lookAtChildren(base, entryLimit);
}

void readFolderAhead(const QString& path)
{
    DirectoryReadAhead::start(
        path, [](QByteArrayView name) { return ArchiveFormats::fromEncodedFileName(name).has_value(); });
}

quint64 beginFolderChildrenRead(const QString& path)
{
    ListedFolder& listed = listedFolder();
    const std::lock_guard lock(listed.mutex);
    listed.path = withoutTrailingSlash(path);
    listed.done = false;
    listed.modified.reset();
    listed.holdsChildren.reset();
    listed.ended.notify_all();
    return ++listed.read;
}

void endFolderChildrenRead(quint64 read, std::optional<FileTime> modified, std::optional<bool> holdsChildren)
{
    ListedFolder& listed = listedFolder();
    const std::lock_guard lock(listed.mutex);
    if (listed.read != read || listed.done)
        return;
    listed.done = true;
    listed.modified = modified;
    listed.holdsChildren = holdsChildren;
    listed.ended.notify_all();
}
