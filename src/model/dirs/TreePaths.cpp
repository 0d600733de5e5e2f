/*
 * Finds the chain of node keys that leads to a path in the sidebar tree and walks such chains,
 * listing folders on the way. `chooseTreeSection` picks the section whose `keys` form the chain;
 * `walkKeyChain` starts `step`, which passes nodes already present and returns when a folder has
 * to be listed. The listing runs on a background queue, its result is put into the tree on the
 * main thread, and `step` is called again there. The closures share one walk state, which is read
 * and changed on the main thread only.
 */
#include "model/dirs/TreePaths.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirPopulation.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/PathResolution.h"
#include "model/utilities/MyError.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/StableHash.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/ThreadPriority.h"

#include <QFile>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <dirent.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

DispatchQueue& pathQueue()
{
    static DispatchQueue queue(
        QStringLiteral("com.quenlith.arvenzo.sidebar-paths"), DispatchQueue::Kind::Concurrent, 4);
    return queue;
}

// Work on the sidebar's queue: each job yields the processors to the interface thread and to a
// window's read, since a look for arrows may read whole large folders.
void onPathQueue(std::function<void()> job)
{
    pathQueue().async([job = std::move(job)] {
        ThreadPriority::lowerForBulkWork();
        job();
    });
}

int ancestorCount(const DirItemPtr& node)
{
    int count = 0;
    for (DirItemPtr up = node ? node->parentNode() : nullptr; up; up = up->parentNode())
        ++count;
    return count;
}

QString notRespondingText(const QString& path)
{
    return QObject::tr("The volume of “%1” does not respond.").arg(path);
}

// One walk of a key chain; lives in the closures that carry it.
struct ChainWalk
{
    QPointer<QObject> context;
    QStringList keys;
    bool listLast = false;
    std::function<void(const KeyChainResult&)> done;
    // Position of the key in hand. The keys before it are dealt with, so it also serves as the
    // count in the result.
    int at = 0;
    // Positions whose parent was listed a second time. Each gets one try; otherwise a folder that
    // does not exist would be looked for without end.
    QSet<int> relisted;
    // Checked only while waiting for a listing that someone else started; the walk's own listings
    // are not cut short by it.
    std::chrono::steady_clock::time_point deadline
        = std::chrono::steady_clock::now() + std::chrono::seconds(30);
};

void step(const std::shared_ptr<ChainWalk>& walk);

void finish(
    const std::shared_ptr<ChainWalk>& walk, int found, bool complete, std::optional<QString> error = {})
{
    if (walk->context && walk->done)
        walk->done({found, complete, std::move(error)});
    // Keeps `done` from running twice and lets go of what it captured. When `context` is gone it
    // is dropped without being called.
    walk->done = nullptr;
}

// Lists `node` off the main thread and puts the children in unless someone else listed it meanwhile.
void listNode(const std::shared_ptr<ChainWalk>& walk, const DirItemPtr& node)
{
    // Set before the job is queued, so that another walk reaching this node waits for this listing
    // and does not start its own.
    node->setIsPopulating(true);
    const ChildOrderSettings settings = ChildOrderSettings::current();
    const QString path = urlPath(node->destinationUrl);
    const bool local = node->destinationUrl.isLocalFile();
    onPathQueue([walk, node, settings, path, local] {
        std::optional<DirItemList> children;
        std::optional<QString> error;
        if (local && !volumeIsResponsive(path)) {
            error = notRespondingText(path);
        } else {
            try {
                children = loadChildren(node, settings);
            } catch (const std::exception& failure) {
                error = QString::fromUtf8(failure.what());
            }
        }
        DispatchQueue::main().async([walk, node, children = std::move(children), error]() mutable {
            if (error) {
                writeDiagnostic(QStringLiteral("DirItem.populateDirSync: ") + *error);
                node->setIsPopulating(false);
                finish(walk, walk->at, false, error);
                return;
            }
            // If the node was filled in the meantime, those children stay and the ones read here
            // are dropped, so nodes already in use are not replaced.
            if (!node->populated)
                applyChildren(node, std::move(children));
            else
                node->setIsPopulating(false);
            // `at` has not moved: the same key is looked at again, and once its node is populated
            // the walk goes on.
            step(walk);
        });
    });
}

// The parent was listed before the wanted folder appeared: list it again and add what is new.
void relistParent(const std::shared_ptr<ChainWalk>& walk, const DirItemPtr& parent, const QString& wanted)
{
    const ChildOrderSettings settings = ChildOrderSettings::current();
    const DirItem::Init arguments = parent->copyArguments();
    const QString path = urlPath(parent->destinationUrl);
    onPathQueue([walk, parent, settings, arguments, path, wanted] {
        std::optional<DirItemList> fresh;
        if (volumeIsResponsive(path)) {
            try {
                // Listed into a copy, so the node in the tree is not touched off the main thread
                // and keeps its present children.
                const DirItemPtr copy = DirItem::create(arguments);
                fresh = loadChildren(copy, settings);
            } catch (const std::exception&) { }
        }
        DispatchQueue::main().async([walk, parent, fresh = std::move(fresh), wanted, settings] {
            if (fresh) {
                for (const DirItemPtr& child : *fresh) {
                    // Only the wanted child is taken over. The second test covers another walk
                    // that has added it meanwhile; without it the node would appear twice.
                    if (child->key() != wanted || nodeForKey(wanted))
                        continue;
                    child->parent = parent;
                    child->clearChainId();
                    if (!parent->children)
                        parent->children = DirItemList();
                    const size_t at = childInsertionIndex(*parent->children, *child, settings);
                    parent->children->insert(parent->children->begin() + qsizetype(at), child);
                    for (const auto& view : DirTree::shared().pruneOutlineViews())
                        view->reloadItem(parent, true);
                    break;
                }
            }
            step(walk);
        });
    });
}

void step(const std::shared_ptr<ChainWalk>& walk)
{
    if (!walk->context) {
        walk->done = nullptr;
        return;
    }
    for (; walk->at < walk->keys.size(); ++walk->at) {
        const int i = walk->at;
        const DirItemPtr node = nodeForKey(walk->keys.at(i));
        if (!node) {
            const DirItemPtr parent = i > 0 ? nodeForKey(walk->keys.at(i - 1)) : nullptr;
            // A parent listed earlier may be out of date, so it is read once more. Otherwise the
            // walk ends here: with four keys and no node for the third, `found` is 2.
            if (parent && parent->populated && !walk->relisted.contains(i)
                && parent->destinationUrl.isLocalFile()) {
                walk->relisted.insert(i);
                relistParent(walk, parent, walk->keys.at(i));
                return;
            }
            finish(walk, i, false);
            return;
        }
        const bool last = i == walk->keys.size() - 1;
        if (last && !walk->listLast)
            continue;
        // These nodes are passed without listing. If the next key has no node either, the walk
        // ends there, unless a populated local parent can be listed again.
        if (node->populated || node->isCategory || node->isNonEnumerable || node->isSearchNode
            || node->isArchive || node->isForbidden || node->isUnmounted)
            continue;
        if (node->isPopulating()) {
            // Another listing of it is under way: its answer puts the children in.
            if (std::chrono::steady_clock::now() > walk->deadline) {
                finish(walk, i, false);
                return;
            }
            // The timer is tied to `context` and does not fire once that is destroyed, which also
            // ends the wait.
            QTimer::singleShot(50, walk->context, [walk] { step(walk); });
            return;
        }
        listNode(walk, node);
        return;
    }
    finish(walk, int(walk->keys.size()), true);
}

} // namespace

QStringList TreePathChoice::keys() const
{
    // Prefix "P", base "/home" and rest "a", "b" give "P/home", "P/home/a", "P/home/a/b". An empty
    // base gives "P/" first and then "P/a", without a doubled slash. There is at least one key,
    // which `key()` relies on.
    QStringList result;
    result << (base.isEmpty() ? prefix + QLatin1Char('/') : prefix + base);
    QString grown = base;
    for (const QString& piece : rest) {
        grown += QLatin1Char('/') + piece;
        result << prefix + grown;
    }
    return result;
}

std::optional<TreePathChoice> chooseTreeSection(
    const DirItemList& roots, const QMap<QString, QUrl>& prefixes, const QString& path, bool preferLongest)
{
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QMap<QString, QUrl> candidates = prefixesShowingPath(prefixes, path);
    candidates.insert(QString(), fileURL(QStringLiteral("/"), true));
    std::optional<TreePathChoice> best;
    int bestScore = 0;
    qsizetype bestLength = -1;
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        QString base = urlPath(it.value());
        if (base == QLatin1String("/"))
            base.clear();
        if (!isSameOrInsidePath(path, base.isEmpty() ? QStringLiteral("/") : base))
            continue;
        // Path "/home/u/docs/a" with base "/home/u" leaves "docs", "a". A path equal to its base
        // leaves nothing, and the empty base of "/" cuts nothing off.
        TreePathChoice choice {
            it.key(), base, path.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)};
        if (preferLongest) {
            // The length starts at -1 so that "/" with its empty base can be chosen. On a tie the
            // prefix that sorts first stays.
            if (base.size() > bestLength) {
                bestLength = base.size();
                best = choice;
            }
            continue;
        }
        const QString rootKey = choice.keys().constFirst();
        const DirItemPtr root = findDirItem(roots, stableUUIDForString(rootKey));
        // The depth the path's node would have. For "/home/u/docs", a "/" root with one ancestor
        // scores 1 + 3 = 4 and a "/home/u" root with one ancestor 1 + 1 = 2, so the second wins. A
        // root that is not found counts as having no ancestors.
        const int score = ancestorCount(root) + int(choice.rest.size());
        if (!best || score < bestScore) {
            bestScore = score;
            best = choice;
        }
    }
    return best;
}

QStringList idChainOf(const DirItemPtr& node)
{
    QStringList keys;
    for (DirItemPtr up = node; up; up = up->parentNode())
        keys.prepend(up->key());
    return keys;
}

DirItemPtr nodeForKey(const QString& key)
{
    return findDirItem(DirTree::shared().allData, stableUUIDForString(key));
}

std::optional<QString> targetPathOfKey(const QString& key)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    // "P/home/a" gives "/home/a". This holds only as long as prefixes contain no "/" themselves.
    return key.mid(slash);
}

void walkKeyChain(
    QObject* context, const QStringList& keys, bool listLast, std::function<void(const KeyChainResult&)> done)
{
    auto walk = std::make_shared<ChainWalk>();
    walk->context = context;
    walk->keys = keys;
    walk->listLast = listLast;
    walk->done = std::move(done);
    // `done` can run before this function returns: here for an empty list, and from `step` when no
    // listing is needed.
    if (keys.isEmpty()) {
        finish(walk, 0, false);
        return;
    }
    step(walk);
}

void checkFolderReadable(
    QObject* context, const QString& path, std::function<void(const std::exception_ptr& error)> done)
{
    QPointer<QObject> guard(context);
    onPathQueue([guard, path, done = std::move(done)] {
        std::exception_ptr error;
        if (!volumeIsResponsive(path)) {
            error = std::make_exception_ptr(MyError(notRespondingText(path)));
        } else if (!ArchiveFormats::fromUrl(localFileURL(path))) {
            // Opening the folder is the test; no entries are read. `errno` is taken right after
            // the failure, before another call can change it.
            DIR* folder = ::opendir(encodedFileName(path).constData());
            if (!folder)
                error = std::make_exception_ptr(SystemError::file(errno, path, false));
            else
                ::closedir(folder);
        }
        DispatchQueue::main().async([guard, done, error] {
            // Tested here and not in the job, as `context` may be destroyed while the folder is
            // being opened.
            if (guard)
                done(error);
        });
    });
}
