#include "model/dirs/DirPopulation.h"

#include "model/archives/ArchiveFormat.h"
#include "model/devices/DevicePaths.h"
#include "model/devices/IDeviceManager.h"
#include "model/dirs/DirMonitor2.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/dirs/LinkTargetProbes.h"
#include "model/dirs/SidebarChildren.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/NameCollation.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"
#include "platform/SystemError.h"

#include <QDir>

#include <algorithm>
#include <climits>

namespace {

// Bounded populations take one of four places, first come first served.
DispatchQueue& boundedPopulationQueue()
{
    static DispatchQueue queue(
        QStringLiteral("com.quenlith.arvenzo.populate-bounded"), DispatchQueue::Kind::Concurrent, 4);
    return queue;
}

DispatchQueue& populationQueue()
{
    static DispatchQueue queue(
        QStringLiteral("com.quenlith.arvenzo.populate"), DispatchQueue::Kind::Concurrent, 4);
    return queue;
}

// A folder of the local file system, listed by `listSidebarChildren`.
bool isPlainFolder(const DirItem& node)
{
    return !node.isArchive && !node.isSearchNode && !node.prefix.startsWith(QLatin1String("idevice-"))
        && node.nodeType != QLatin1String("searches") && node.destinationUrl.isLocalFile();
}

QString orderName(const DirItem& node)
{
    return node.name ? node.name->toLower() : node.description();
}

// Position among the favourites, or -1 when the favourites order does not apply to the node.
int favoritesPosition(const DirItem& node, const ChildOrderSettings& settings)
{
    if (!settings.favoritesFolder || !settings.reorderFavorites || !settings.favoritesOrder)
        return -1;
    const QString folder = urlPath(*settings.favoritesFolder);
    const QString location = urlPath(node.originalUrl);
    if (QFileInfo(location).path() != folder)
        return -1;
    const QList<QUrl>& order = *settings.favoritesOrder;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (urlPath(order.at(i)) == location)
            return int(i);
    }
    return int(order.size());
}

} // namespace

ChildOrderSettings ChildOrderSettings::current()
{
    const Preferences& preferences = Preferences::shared();
    return {
        workingFolders().favoritesFolderURL(), preferences.reorderFavorites(), preferences.favoritesOrder()};
}

bool childOrder(const DirItem& a, const DirItem& b, const ChildOrderSettings& settings)
{
    const int ia = favoritesPosition(a, settings);
    const int ib = favoritesPosition(b, settings);
    if (ia >= 0 && ib >= 0 && ia != ib)
        return ia < ib;
    const bool da = a.description().startsWith(QLatin1Char('.'));
    const bool db = b.description().startsWith(QLatin1Char('.'));
    if (da != db)
        return db;
    return NameCollation::compare(orderName(a), orderName(b)) < 0;
}

void sortChildren(DirItemList& children, const ChildOrderSettings& settings)
{
    struct Keyed
    {
        int favorite;
        bool dot;
        QByteArray name;
        DirItemPtr node;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(children.size());
    for (DirItemPtr& node : children) {
        const int favorite = favoritesPosition(*node, settings);
        keyed.push_back({favorite < 0 ? INT_MAX : favorite, node->description().startsWith(QLatin1Char('.')),
            NameCollation::sortKey(orderName(*node)), std::move(node)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.favorite != b.favorite)
            return a.favorite < b.favorite;
        if (a.dot != b.dot)
            return b.dot;
        return a.name.compare(b.name) < 0;
    });
    children.clear();
    for (Keyed& entry : keyed)
        children.push_back(std::move(entry.node));
}

size_t childInsertionIndex(
    const DirItemList& children, const DirItem& node, const ChildOrderSettings& settings)
{
    qsizetype low = 0;
    qsizetype high = qsizetype(children.size()) - 1;
    while (low <= high) {
        const qsizetype mid = (low + high) / 2;
        if (childOrder(*children[size_t(mid)], node, settings))
            low = mid + 1;
        else if (childOrder(node, *children[size_t(mid)], settings))
            high = mid - 1;
        else
            return size_t(mid);
    }
    return size_t(low);
}

DirItemPtr makeChild(const URLResolution& entry, const DirItemPtr& parent, bool skipProbe)
{
    const QString prefix = entry.isResolved ? hashPrefix(entry.oldUrl) : parent->prefix;
    const std::optional<QUrl> original = entry.isResolved ? std::optional<QUrl>(entry.oldUrl) : std::nullopt;
    DirItemPtr child;
    if (ArchiveFormats::fromUrl(entry.url)) {
        child = DirItem::create({.path = urlPath(entry.url),
            .prefix = prefix,
            .parent = parent,
            .isArchive = true,
            .url = original,
            .forceVisible = parent->forceVisible});
    } else {
        std::optional<QString> icon;
        const std::optional<QUrl> favorites = workingFolders().favoritesFolderURL();
        if (entry.isResolved && !(favorites && urlPath(parent->destinationUrl) == urlPath(*favorites)))
            icon = QStringLiteral("arrowshape.turn.up.forward");
        std::optional<DirItemList> children = DirItemList();
        bool forbidden = false;
        if (entry.isLoop) {
            icon = QStringLiteral("arrowshape.turn.up.forward");
            children.reset();
        } else if (!skipProbe) {
            const FolderChildren probe = folderHasChildren(entry.url);
            if (!probe.hasChildren)
                children.reset();
            forbidden = probe.openFailed;
        }
        child = DirItem::create({.path = urlPath(entry.url),
            .prefix = prefix,
            .children = children,
            .customIcon = icon,
            .parent = parent,
            .isApp = parent->isApp,
            .isPackage = parent->isPackage,
            .isForbidden = forbidden,
            .url = original,
            .forceVisible = parent->forceVisible});
    }
    child->fileID = entry.fileID;
    return child;
}

std::optional<DirItemList> populateDeviceChildren(const DirItemPtr& node, const ChildOrderSettings& settings)
{
    const std::optional<QString> udid = udidOfDevicePrefix(node->prefix);
    if (!udid)
        return std::nullopt;
    const std::shared_ptr<ConnectedIDevice> device = IDeviceManager::shared().device(*udid);
    if (!device || !device->afc)
        return std::nullopt;
    const QString folder = node->path.isEmpty() ? QStringLiteral("/") : node->path;
    const QStringList names = device->afc->contentsOfDirectory(folder);
    DirItemList kept;
    for (const QString& name : names) {
        // A device names its own entries: one that would reach outside its folder is not taken.
        if (!isUsableDeviceName(name))
            continue;
        const QString childPath = deviceChildPath(folder, name);
        AfcAttributes info;
        try {
            info = device->afc->fileInfo(childPath);
        } catch (const std::exception&) {
            continue;
        }
        if (info.value(QStringLiteral("st_ifmt")) != QLatin1String("S_IFDIR"))
            continue;
        DirItemPtr child = DirItem::create({.path = childPath,
            .prefix = node->prefix,
            .name = name,
            .children = DirItemList(),
            .parent = node});
        if (const std::optional<QUrl> url = deviceEntryURL(*udid, childPath)) {
            child->destinationUrl = *url;
            child->originalUrl = *url;
        }
        kept.push_back(child);
    }
    if (kept.empty())
        return std::nullopt;
    sortChildren(kept, settings);
    return kept;
}

std::optional<DirItemList> loadChildren(const DirItemPtr& node, const ChildOrderSettings& settings)
{
    if (node->isArchive || node->isSearchNode)
        return std::nullopt;
    if (node->prefix.startsWith(QLatin1String("idevice-")))
        return populateDeviceChildren(node, settings);
    if (node->nodeType == QLatin1String("searches")) {
        const QDir folder(urlPath(node->destinationUrl));
        if (!folder.exists())
            return std::nullopt;
        QStringList files;
        for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (QFileInfo(file).suffix() == QLatin1String("savedSearch"))
                files << file;
        }
        std::sort(files.begin(), files.end(),
            [](const QString& a, const QString& b) { return NameCollation::compare(a, b) < 0; });
        DirItemList searches;
        for (const QString& file : files) {
            searches.push_back(DirItem::create({.path = folder.filePath(file),
                .prefix = QStringLiteral("searches:"),
                .name = QFileInfo(file).completeBaseName(),
                .parent = node,
                .isSearchNode = true}));
        }
        return searches;
    }

    return childrenOfListing(node, listSidebarChildren(node->destinationUrl), settings);
}

std::optional<DirItemList> childrenOfListing(
    const DirItemPtr& node, const std::vector<URLResolution>& entries, const ChildOrderSettings& settings)
{
    if (entries.empty())
        return std::nullopt;
    const QString folderPath = urlPath(node->destinationUrl);
    // Remote and cloud folders are offered as expandable without opening each child.
    const bool skipProbe = isOnNamedVolume(folderPath) || folderPath.contains(QLatin1String("/Nextcloud-"));
    DirItemList result;
    result.reserve(entries.size());
    QMap<QString, QUrl> newPrefixes;
    for (const URLResolution& entry : entries) {
        DirItemPtr child = makeChild(entry, node, skipProbe);
        if (child->isDocumentContainer) {
            child->prefix = hashPrefix(child->destinationUrl);
            child->clearIdentity();
            newPrefixes.insert(child->prefix, child->destinationUrl);
        }
        if (entry.isResolved)
            newPrefixes.insert(hashPrefix(entry.oldUrl), entry.url);
        result.push_back(std::move(child));
    }
    sortChildren(result, settings);
    if (!newPrefixes.isEmpty()) {
        DispatchQueue::main().async([newPrefixes] {
            DirTree& tree = DirTree::shared();
            for (auto it = newPrefixes.begin(); it != newPrefixes.end(); ++it)
                tree.prefixes.insert(it.key(), it.value());
        });
    }
    return result;
}

void populateChildren(const DirItemPtr& node, bool reload, bool bounded)
{
    if (node->populated || node->isUnmounted || (bounded && node->childrenDeferred)) {
        if (node->isPopulating())
            node->setIsPopulating(false);
        return;
    }
    const DirItemPtr parent = node->parentNode();
    const std::optional<QString> parentKey
        = bounded && parent ? std::optional<QString>(parent->key()) : std::nullopt;
    const ChildOrderSettings settings = ChildOrderSettings::current();
    DispatchQueue& queue = bounded ? boundedPopulationQueue() : populationQueue();
    auto read = [node, reload, bounded, parentKey, settings] {
        if (parentKey) {
            bool expanded = false;
            DispatchQueue::main().sync([&] {
                for (const auto& view : DirTree::shared().pruneOutlineViews())
                    expanded = expanded || view->expandedItemIds().contains(*parentKey);
            });
            if (!expanded) {
                DispatchQueue::main().async([node] { node->setIsPopulating(false); });
                return;
            }
        }
        std::optional<DirItemList> children;
        bool deferred = false;
        try {
            // A drawn row that is not expanded needs only its disclosure from a folder this large.
            if (bounded && isPlainFolder(*node)) {
                const auto listed = listSidebarChildrenUpTo(node->destinationUrl, childrenMadeWhileCollapsed);
                deferred = !listed;
                if (listed)
                    children = childrenOfListing(node, *listed, settings);
            } else {
                children = loadChildren(node, settings);
            }
        } catch (const std::exception&) {
            // The folder went away or is refused: the node stays unlisted and may be asked again.
            DispatchQueue::main().async([node, reload] {
                node->listingFailed = true;
                if (node->isPopulating())
                    node->setIsPopulating(false);
                if (reload)
                    reloadInTrees(node);
            });
            return;
        }
        DispatchQueue::main().async([node, reload, deferred, children = std::move(children)]() mutable {
            if (deferred)
                deferChildren(node);
            else
                applyChildren(node, std::move(children));
            if (reload)
                reloadInTrees(node);
        });
    };
    // A drawn folder is read once watched: a folder made while it is read comes as a change. While
    // the first window's rows hold the watches back, so are these reads.
    const auto drawn = treeNodeURLs().find(node->key());
    if (drawn != treeNodeURLs().end() && drawn->second.isLocalFile())
        DirMonitor2::readOnceWatched(drawn->second, queue, std::move(read), true);
    else
        queue.async(std::move(read));
}

void applyChildren(const DirItemPtr& node, std::optional<DirItemList> children)
{
    node->children = std::move(children);
    node->populated = true;
    node->listingFailed = false;
    node->childrenDeferred = false;
    node->setIsPopulating(false);
    for (const auto& view : DirTree::shared().pruneOutlineViews())
        view->reloadItem(node, true);
}

void deferChildren(const DirItemPtr& node)
{
    node->children = DirItemList();
    node->listingFailed = false;
    node->childrenDeferred = true;
    node->setIsPopulating(false);
    for (const auto& view : DirTree::shared().pruneOutlineViews())
        view->reloadItem(node, true);
}

void reloadInTrees(const DirItemPtr& node)
{
    if (node->isPopulating())
        return;
    for (const auto& view : DirTree::shared().pruneOutlineViews())
        view->reloadItem(node, true);
}
