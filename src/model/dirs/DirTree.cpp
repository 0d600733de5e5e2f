/*
 * Keeps the list of roots behind the sidebar and tells the registered sidebars when it changes.
 * Construction settles the home folder, subscribes to device, label, share and day events, and
 * gives the monitoring code its way back into the tree. After that, searches by node key start
 * listings, rebuilds sort the roots and share removals erase them, with the live views reloaded or
 * refreshed afterwards. Entries in `prefixes` have to leave together with the share roots they
 * belong to. Only the copy of the home URL has a lock; everything else relies on staying on the
 * main thread.
 */
#include "model/dirs/DirTree.h"

#include "model/dirs/DirPopulation.h"
#include "model/dirs/MonitorServices.h"
#include "model/dirs/PathResolution.h"
#include "model/dirs/Repopulation.h"
#include "model/network/ConnectedShares.h"
#include "model/network/GvfsFolders.h"
#include "model/network/NetworkMounter.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/NameCollation.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/GvfsMountWatch.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

// Holds the pointer rather than the tree itself, so that the tree is made on first use and can be
// dropped and made again.
std::unique_ptr<DirTree>& sharedTree()
{
    static std::unique_ptr<DirTree> tree;
    return tree;
}

// Guards `homeForNodes`, the copy of the home URL that other threads may read while the tree
// itself belongs to the main thread.
std::mutex homeMutex;
QUrl homeForNodes;

} // namespace

// The pointer is set only after the constructor has returned. Code run by the constructor must
// therefore not call this, or it would start building a second tree.
DirTree& DirTree::shared()
{
    std::unique_ptr<DirTree>& tree = sharedTree();
    if (!tree)
        tree.reset(new DirTree);
    return *tree;
}

void DirTree::resetShared()
{
    sharedTree().reset();
}

QUrl DirTree::homeDirForNodes()
{
    std::lock_guard lock(homeMutex);
    return homeForNodes;
}

DirTree::DirTree()
    : userDir(fileURL(QDir::homePath(), true))
{
    const QString homePath = Preferences::shared().homePath();
    // An empty preference means the login home. `userDir` keeps the login home even when another
    // folder is chosen.
    homeDir = homePath.isEmpty() ? userDir : fileURL(homePath, true);
    {
        // Published before the first root is made below, because nodes under construction take the
        // home folder from this copy.
        std::lock_guard lock(homeMutex);
        homeForNodes = homeDir;
    }
    prefixes.insert(QStringLiteral("home:"), homeDir);
    registerObservers();
    allData = {makeSectionRoot(QStringLiteral("home"))};
    installMonitorServices();
}

void DirTree::installMonitorServices()
{
    // The change monitoring re-lists drawn nodes through these; they always reach the shared tree.
    MonitorServices& services = MonitorServices::shared();
    // These callbacks capture nothing and look the tree up at each call, so they hold no pointer
    // to a tree that `resetShared` has destroyed.
    services.repopulateNode = [](const QString& key) {
        DirTree& tree = DirTree::shared();
        tree.repopulateNode(tree.allData, key, true);
    };
    services.requestRepopulation = [](const QString& key) {
        DirTree& tree = DirTree::shared();
        DirItemList roots = tree.allData;
        requestRepopulation(roots, key);
    };
    services.deviceNodeKeys = [](const QUrl& url) {
        QStringList keys;
        // Parents come before their children, and the walk also goes below a match, so one
        // location shown in several places yields a key for each. Hosts are compared without
        // regard to case, paths in normalised form.
        std::function<void(const DirItemList&)> walk = [&](const DirItemList& nodes) {
            for (const DirItemPtr& node : nodes) {
                if (node->destinationUrl.scheme() == url.scheme()
                    && node->destinationUrl.host().compare(url.host(), Qt::CaseInsensitive) == 0
                    && normalisedPath(node->destinationUrl) == normalisedPath(url))
                    keys << node->key();
                if (node->children)
                    walk(*node->children);
            }
        };
        walk(DirTree::shared().allData);
        return keys;
    };
    services.expandedItemIds = [] {
        QStringList keys;
        // An item expanded in two sidebars is reported once, at the place where it was first met.
        QSet<QString> seen;
        for (const auto& view : DirTree::shared().pruneOutlineViews()) {
            for (const QString& key : view->expandedItemIds()) {
                if (!seen.contains(key)) {
                    seen.insert(key);
                    keys << key;
                }
            }
        }
        return keys;
    };
    services.volumeIsResponsive = [](const QString& path) { return volumeIsResponsive(path); };
}

DirTree::~DirTree()
{
    // The observers captured `this`, so they must be gone before the tree is.
    for (const quint64 token : m_observerTokens)
        NotificationCenter::defaultCenter().removeObserver(token);
}

void DirTree::registerObservers()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Wraps a member function as an observer and keeps its token, which the destructor needs to
    // remove it.
    const auto observe = [&](const QString& name, void (DirTree::*handler)(const Notification&)) {
        m_observerTokens.push_back(center.addObserver(
            name, this, [this, handler](const Notification& note) { (this->*handler)(note); }));
    };
    observe(QStringLiteral("IDeviceConnected"), &DirTree::onIDeviceConnected);
    observe(QStringLiteral("IDeviceDisconnected"), &DirTree::onIDeviceDisconnected);
    observe(QStringLiteral("IDeviceAwaitingTrust"), &DirTree::onIDeviceAwaitingTrust);
    observe(QStringLiteral("IDevicePairingFailed"), &DirTree::onIDevicePairingFailed);
    m_observerTokens.push_back(center.addObserver(
        fileLabelsChangedNotification, this, [this](const Notification&) { rebuildTagNodes(); }));
    // gvfs's share folders come and go unseen by the mount table: the mounter tells.
    m_observerTokens.push_back(
        center.addObserver(shareFolderMountedNotification, this, [this](const Notification& note) {
            addGvfsShare(note.userInfo.value(QStringLiteral("path")).toString());
        }));
    // Shares another program mounts or unmounts are told by gvfs itself.
    connect(&GvfsMountWatch::shared(), &GvfsMountWatch::mountsChanged, this, [this] {
        // gvfs's FUSE folder may name a new share some moments before it lets it be read.
        m_gvfsRetries = 10;
        followGvfsShares();
    });
    m_observerTokens.push_back(
        center.addObserver(shareFolderUnmountedNotification, this, [this](const Notification& note) {
            const QString path = note.userInfo.value(QStringLiteral("path")).toString();
            // The event carries only a path, so the name is taken from its last component, and the
            // old path equals the path because nothing moved.
            onVolumeUnmounted({path, lastPathComponent(path), path});
        }));
    observeVolumes();
    // Single shot, because the wait differs each time: every timeout checks the day and then arms
    // the timer with a newly computed delay.
    m_dayTimer.setSingleShot(true);
    m_lastDay = QDate::currentDate();
    connect(&m_dayTimer, &QTimer::timeout, this, [this] {
        checkDay(QDate::currentDate());
        armDayTimer();
    });
    armDayTimer();
}

void DirTree::armDayTimer()
{
    const auto delay = delayUntilDayCheck(QDateTime::currentDateTime());
    m_dayTimer.start(int(delay.count()));
}

std::chrono::milliseconds DirTree::delayUntilDayCheck(const QDateTime& now)
{
    // A second past the next local midnight, so that the new day has begun when the check runs. The
    // check also runs at least hourly: the timer's clock stands still while the machine sleeps, and
    // the wall clock may be set or change its zone.
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    // At 23:59:30 this gives 31 seconds; at 15:00 the nine hours are cut to one. The lower bound
    // of a second keeps the timer from firing in a tight loop, and the upper one keeps the value
    // well within the `int` the timer takes.
    const qint64 toMidnight = now.msecsTo(midnight) + 1000;
    return std::chrono::milliseconds(std::clamp<qint64>(toMidnight, 1000, 3600 * 1000));
}

void DirTree::checkDay(const QDate& today)
{
    if (today == m_lastDay)
        return;
    // Stored before the announcement, so a nested check for the same date does nothing.
    m_lastDay = today;
    dayChanged();
}

void DirTree::addOutlineView(DirTreeView& view)
{
    // Only a weak box is kept: registering does not keep a sidebar alive.
    outlineViewControllers.push_back(view.weakSelf());
}

// The returned pointers keep the views alive while the caller works through them, and as the
// result is a separate vector, the registry may change meanwhile.
std::vector<std::shared_ptr<DirTreeView>> DirTree::pruneOutlineViews()
{
    std::vector<std::shared_ptr<DirTreeView>> live;
    std::vector<Weak<DirTreeView>> kept;
    for (const Weak<DirTreeView>& box : outlineViewControllers) {
        if (auto view = box.value()) {
            live.push_back(view);
            kept.push_back(box);
        }
    }
    outlineViewControllers = std::move(kept);
    return live;
}

void DirTree::setIsReconnectable(bool value)
{
    // Announced at once, and even when the value is the same as before; `notifyChanged` queues its
    // announcement instead.
    m_isReconnectable = value;
    emit changed();
}

void DirTree::notifyChanged()
{
    // The guarded pointer turns null if the tree is destroyed before the queued block runs.
    DispatchQueue::main().async([tree = QPointer<DirTree>(this)] {
        if (tree)
            emit tree->changed();
    });
}

void DirTree::rebuildInStoredOrder()
{
    QStringList order;
    for (const TreeOrderItem2& section : Preferences::shared().treeOrder())
        order << section.id;
    rebuild(order);
}

void DirTree::rebuild(const QStringList& order)
{
    // The ids in their old order, compared after the sort to see whether any root has moved.
    std::vector<QUuid> before;
    for (const DirItemPtr& node : allData)
        before.push_back(node->id());

    // Keys first, then a stable sort on them: the section's place in the order, sections not in the
    // order after the others in the order they first appear, and names within a section.
    struct Keyed
    {
        int rank;
        int appearance;
        QByteArray nameKey;
        DirItemPtr node;
    };
    std::vector<Keyed> keyed;
    QHash<QString, int> firstAppearance;
    for (const DirItemPtr& node : allData) {
        // Suppose the order is home, tags and the roots have the types tags, x, home, y. The ranks
        // are 1, INT_MAX, 0, INT_MAX, and x and y have the appearances 1 and 3, so the result is
        // home, tags, x, y. The appearance numbers count listed types too; only their relative
        // order matters.
        const int at = int(order.indexOf(node->nodeType));
        if (!firstAppearance.contains(node->nodeType))
            firstAppearance.insert(node->nodeType, int(firstAppearance.size()));
        const QString shownName = node->name ? *node->name : node->originalName;
        keyed.push_back({at < 0 ? INT_MAX : at, at < 0 ? firstAppearance.value(node->nodeType) : 0,
            NameCollation::sortKey(shownName), node});
    }
    // Being stable, the sort leaves roots of one section with equal name keys in their previous
    // order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.appearance != b.appearance)
            return a.appearance < b.appearance;
        if (a.node->nodeType != b.node->nodeType)
            return false;
        return a.nameKey.compare(b.nameKey) < 0;
    });
    allData.clear();
    for (Keyed& entry : keyed)
        allData.push_back(std::move(entry.node));

    bool orderChanged = before.size() != allData.size();
    // A difference in size skips the loop, which keeps `before[i]` in range; otherwise it stops at
    // the first id that differs.
    for (size_t i = 0; !orderChanged && i < allData.size(); ++i)
        orderChanged = before[i] != allData[i]->id();

    // Each sidebar reloads at once. Only when roots have moved does a further refresh follow from
    // the main queue, through a weak reference so that a sidebar closed in between is skipped.
    for (const auto& view : pruneOutlineViews()) {
        view->reloadKeepingSelection(allData);
        if (orderChanged) {
            DispatchQueue::main().async([weak = view->weakSelf()] {
                if (auto live = weak.value())
                    live->refresh(false);
            });
        }
    }
}

// A section switched off in the preferences is left out with everything below it. The search
// continues below a match, so the result may hold several nodes, parents before children.
DirItemList DirTree::matchRootSections(const DirItemList& items, const QString& path) const
{
    DirItemList found;
    for (const DirItemPtr& node : items) {
        if ((node->prefix == QLatin1String("favorites:") && !Preferences::shared().showFavorites())
            || (node->prefix == QLatin1String("home:") && !Preferences::shared().showHome())
            || (node->prefix == QLatin1String("icloud:") && !Preferences::shared().showICloud())
            || (node->prefix == QLatin1String("cs:") && !Preferences::shared().showCS()))
            continue;
        if (node->path == path)
            found.push_back(node);
        if (node->children && !node->children->empty()) {
            const DirItemList below = matchRootSections(*node->children, path);
            found.insert(found.end(), below.begin(), below.end());
        }
    }
    return found;
}

// Starts a listing on nodes with the given key: `populate` lists the children, otherwise those
// present are reconciled. Within one list the search ends at the first node it starts. The result
// of the recursion is not used, so a key shown in several branches is handled in each. True
// therefore means a start at this level, not deeper down.
bool DirTree::searchNode(
    DirItemList& items, const QString& id, bool populate, bool force, bool reload, bool bounded, bool restore)
{
    for (const DirItemPtr& node : items) {
        if (node->key() != id) {
            if (node->children && !node->children->empty())
                searchNode(*node->children, id, populate, force, reload, bounded, restore);
            continue;
        }
        // A node that is already being listed is passed over, so this search does not start a
        // second listing on it.
        if (node->isForbidden || node->isPopulating())
            continue;
        // Without `force`, a node listed before keeps its children.
        if (populate && node->populated && !force)
            continue;
        // Set before the work starts, so that a search made during the start already finds the
        // node busy.
        node->setIsPopulating(true);
        if (populate)
            populateChildren(node, reload, bounded);
        else
            reconcileChildren(node, restore);
        return true;
    }
    return false;
}

void DirTree::repopulateNode(const DirItemList& items, const QString& id, bool restore)
{
    // The walk works on a copy of the list: starting a listing may change the tree.
    DirItemList copy = items;
    searchNode(copy, id, false, false, false, false, restore);
}

void DirTree::populateNode(const DirItemList& items, const QString& id, bool force, bool reload, bool bounded)
{
    DirItemList copy = items;
    searchNode(copy, id, true, force, reload, bounded, false);
}

void DirTree::refreshFavorites()
{
    const std::optional<QUrl> folder = workingFolders().favoritesFolderURL();
    if (!folder)
        return;
    // Finds nothing when the Favorites section is switched off, and then nothing is listed.
    const DirItemList found = matchRootSections(allData, urlPath(*folder));
    if (found.empty())
        return;
    const DirItemPtr favorites = found.front();
    // A listing under way may have read the folder before the change: it is listed again after it.
    DirItemList roots = allData;
    requestRepopulation(roots, favorites->key());
    if (favorites->children) {
        // Works on a copy because starting a listing may change the children. The calls do not
        // force, so favourites that have been listed already are left alone.
        const DirItemList current = *favorites->children;
        for (const DirItemPtr& child : current)
            populateNode(allData, child->key(), false, false, false);
    }
}

// Drops the kept identity when the resolved path differs from the given one, or when the location
// is a `Documents` folder of an iCloud container, which counts even without a link.
void DirTree::forgetHashPrefix(const QUrl& url)
{
    const QString mobileDocuments
        = standardizedPath(urlPath(homeDir) + QStringLiteral("/Library/Mobile Documents"));
    const QString path = urlPath(url);
    // Turns false only with the container preference on and a path such as "Library/Mobile
    // Documents/X/Documents" below home, where X is not "com~apple~CloudDocs".
    bool keep = true;
    if (Preferences::shared().containersInICloud() && lastPathComponent(path) == QLatin1String("Documents")) {
        const QString container = QFileInfo(path).path();
        if (standardizedPath(QFileInfo(container).path()) == mobileDocuments)
            keep = lastPathComponent(container) == QLatin1String("com~apple~CloudDocs");
    }
    // An item that has just left its place is resolved through its folder.
    QString resolved = canonicalFilePath(path);
    // With "/link" pointing to "/data" and "/link/x" just removed, the folder resolves to "/data",
    // which gives "/data/x". That differs from the given path, so the identity is forgotten.
    if (resolved.isEmpty()) {
        const QString folder = canonicalFilePath(QFileInfo(path).path());
        if (!folder.isEmpty())
            resolved = standardizedPath(folder + QLatin1Char('/') + lastPathComponent(path));
    }
    // If not even the folder can be resolved, there is no sign of a link and the identity stays.
    if ((resolved.isEmpty() || resolved == path) && keep)
        return;
    // A folder's link is keyed by its URL with the closing "/", a file's without.
    prefixes.remove(hashPrefix(url));
    prefixes.remove(hashPrefix(fileURL(path, true)));
    prefixes.remove(hashPrefix(fileURL(path, false)));
}

// A share can be in the tree in two forms: as a root whose path is the URL text, like a
// placeholder, or as a root that carries the URL as its remount address. Both are looked for, and
// the views are refreshed only if something was removed.
void DirTree::removeShareRoots(const QUrl& url)
{
    const QString text = url.toString();
    bool removed = false;
    const auto byPath = std::remove_if(
        allData.begin(), allData.end(), [&](const DirItemPtr& node) { return node->path == text; });
    if (byPath != allData.end()) {
        allData.erase(byPath, allData.end());
        prefixes.remove(hashPrefix(url));
        removed = true;
    }
    const auto byRemount = std::find_if(allData.begin(), allData.end(),
        [&](const DirItemPtr& node) { return node->remountUrl && *node->remountUrl == url; });
    if (byRemount != allData.end()) {
        // The prefix belongs to the mounted folder, not to the share URL. It has to be read before
        // the erase, which invalidates the iterator.
        prefixes.remove(hashPrefix((*byRemount)->destinationUrl));
        allData.erase(byRemount);
        removed = true;
    }
    if (!removed)
        return;
    for (const auto& view : pruneOutlineViews())
        view->refresh(true);
    scanReconnectables();
    refreshFavorites();
}

void DirTree::reloadOutlines()
{
    // Boxes of closed sidebars are skipped but stay in the list; `pruneOutlineViews` is what drops
    // them.
    for (const Weak<DirTreeView>& box : outlineViewControllers) {
        if (auto view = box.value())
            view->refresh(false);
    }
}

void DirTree::coalescedRefresh()
{
    // A burst of requests ends in one refresh: the first one queues the block, and the rest return
    // here until it runs.
    if (pendingIDeviceTreeUpdate)
        return;
    pendingIDeviceTreeUpdate = true;
    DispatchQueue::main().async([tree = QPointer<DirTree>(this)] {
        if (!tree)
            return;
        // Cleared before the views refresh, so a request made during the refresh queues another
        // one instead of being lost.
        tree->pendingIDeviceTreeUpdate = false;
        for (const auto& view : tree->pruneOutlineViews())
            view->refresh(true);
    });
}

QString encodeDirIdChain(const QStringList& keys)
{
    // JSON keeps a key that contains a comma in one piece: the keys "a,b" and "c" become
    // ["a,b","c"], which a plain join could not tell from three keys.
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact));
}

QStringList decodeDirIdChain(const QString& text)
{
    // A leading bracket is only a hint. Text that does not parse as a JSON array falls through to
    // the comma form, so an old chain whose first key begins with "[" can still be read.
    if (text.startsWith(QLatin1Char('['))) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isArray()) {
            QStringList keys;
            for (const QJsonValue& value : document.array()) {
                // One element that is not a string discards the whole chain, as leaving it out
                // would join keys that are not parent and child.
                if (!value.isString())
                    return {};
                keys << value.toString();
            }
            return keys;
        }
    }
    // The older form: keys joined by ",".
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

// A node is tested before its children, and a whole branch before the next sibling. Null means
// that no node listed so far has the id; nothing is listed to find it.
DirItemPtr findDirItem(const DirItemList& items, const QUuid& id)
{
    for (const DirItemPtr& node : items) {
        if (node->id() == id)
            return node;
        if (node->children) {
            if (DirItemPtr found = findDirItem(*node->children, id))
                return found;
        }
    }
    return nullptr;
}
