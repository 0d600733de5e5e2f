#include "model/dirs/LinkTargetProbes.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirTree.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QStringList>

#include <chrono>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

constexpr auto probeLimit = std::chrono::milliseconds(2000);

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

bool isArchiveName(const QString& name)
{
    return ArchiveFormats::fromFileName(name).has_value();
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

FolderChildren folderHasChildren(const QUrl& folder, qsizetype entryLimit)
{
    if (!folder.toString().endsWith(u'/'))
        return {false, false};
    QString base = localFilePath(folder);
    if (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);

    std::vector<QString> links;
    qsizetype seen = 0;
    try {
        DirectoryEnumerator enumerator(base);
        for (auto batch = enumerator.nextBatch(); !batch.empty(); batch = enumerator.nextBatch()) {
            if (entryLimit >= 0 && seen >= entryLimit)
                return {false, false, false};
            seen += qsizetype(batch.size());
            for (const DirectoryEntry& entry : batch) {
                if (entry.type == DirectoryEntryType::Directory)
                    return {true, false};
                const QString name = entry.fileName();
                if (isArchiveName(name))
                    return {true, false};
                if (entry.type == DirectoryEntryType::SymbolicLink)
                    links.push_back(base == u"/" ? u'/' + name : base + u'/' + name);
            }
        }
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
