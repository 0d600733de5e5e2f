/*
 * Reads a folder of symbolic links as the user's favourites, keeps the last reading for the menus,
 * and adds or removes links. Slow path work runs on background queues; the cached list and the
 * window pointers are tested and used back on the main queue. The add and remove commands reread
 * the folder instead of relying on the cache, build pairs of target and link, and start a file
 * operation, which comes back to runFavoritesCommand for the changes on disk. That last step
 * settles the undo action, refreshes the sidebar and the cache, and announces the end.
 */
#include "model/operations/FavoriteLinks.h"

#include "model/dirs/DirTree.h"
#include "model/dirs/FavoritesOrder.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/files/CopyNames.h"
#include "model/operations/FileOperation.h"
#include "model/operations/ItemLinks.h"
#include "model/operations/OperationErrors.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/prefs/UndoAction.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The static is built on first use and handed out by reference, so cache readings and command
// preparation share one queue.
DispatchQueue& favoritesQueue()
{
    static DispatchQueue queue(QStringLiteral("com.quenlith.arvenzo.favorites"));
    return queue;
}

// Works on the text alone: "/a/b/../c/" becomes "/a/c", and links are not followed. An empty path
// stays empty, which callers use as "no path".
QString cleanedPath(const QString& path)
{
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

// Where `path` leads with every link resolved; the path itself when nothing leads anywhere, and
// the first link's own text when its target is gone or on a volume that does not answer. Blocking.
QString resolvedFavoritePath(const QString& path)
{
    // The entry itself is read here, not what it leads to; otherwise a link could not be told from
    // its target.
    const std::optional<FileAttributes> own = statAttributesIfAny(path, false);
    QString target = cleanedPath(path);
    if (own && own->isSymbolicLink()) {
        try {
            const QString text = readSymbolicLink(path);
            // A relative link text counts from the folder the link is in: "../data/docs" read from
            // /fav/Docs gives "/fav/../data/docs", cleaned to "/data/docs".
            target = cleanedPath(text.startsWith(u'/') ? text : QFileInfo(path).path() + u'/' + text);
        } catch (const SystemError&) {
            // An empty target marks a link whose text could not be read; the next check then
            // answers with the entry's own path.
            target.clear();
        }
    }
    // The probe must come before canonicalFilePath, which touches the target and could hang on a
    // silent volume. An empty target is caught first, so the probe is not asked about it.
    if (target.isEmpty() || !volumeIsResponsive(target))
        return target.isEmpty() ? cleanedPath(path) : target;
    // An empty result means the target cannot be resolved to the end, so a link to a deleted
    // /data/gone still answers "/data/gone" and can be matched by that path.
    const QString canonical = canonicalFilePath(path);
    return canonical.isEmpty() ? target : canonical;
}

// What a command reads of one item on the worker: whether it leads to a folder, and where.
struct ExaminedItem
{
    // The cleaned path as the user chose it, with links kept; a new favourite points here rather
    // than to the resolved place.
    QString path;
    QString resolvedPath;
    bool isFolder = false;
};

// Gives nothing for a URL that is not local, an empty path, a volume that does not answer, or an
// item that cannot be read. Callers treat these alike.
std::optional<ExaminedItem> examineFavoriteCandidate(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = cleanedPath(localFilePath(url));
    // Asked before the attributes are read, since that reading would itself wait on the volume.
    if (path.isEmpty() || !volumeIsResponsive(path))
        return std::nullopt;
    const std::optional<FileAttributes> attributes = statAttributesIfAny(path);
    if (!attributes)
        return std::nullopt;
    return ExaminedItem {path, resolvedFavoritePath(path), attributes->isDirectory()};
}

QStringList resolvedPathsOf(const QList<FavoriteLink>& links)
{
    QStringList paths;
    for (const FavoriteLink& link : links)
        paths.append(link.resolvedPath);
    return paths;
}

} // namespace

QList<FavoriteLink> readFavoriteLinks(const QString& folder)
{
    QList<FavoriteLink> links;
    std::vector<DirectoryEntry> entries;
    // The listing is read in one go, so a failure part way gives no entries rather than some of
    // them.
    try {
        DirectoryEnumerator listing(folder);
        entries = listing.readAll();
    } catch (const std::exception&) {
        // An unreadable favourites folder counts as empty.
        return links;
    }
    const QString base = cleanedPath(folder);
    for (const DirectoryEntry& entry : entries) {
        const QString path = base + QLatin1Char('/') + entry.fileName();
        // Nothing is filtered here: an entry that is no link is listed too, with its own place as
        // the resolved path.
        links.append(FavoriteLink {resolvedFavoritePath(path), path});
    }
    return links;
}

// Compares cleaned text only, so "/a/b/" equals "/a/b", but a link does not equal its target.
// Callers that care about links must pass resolved paths.
bool containsSamePath(const QStringList& paths, const QString& path)
{
    const QString wanted = cleanedPath(path);
    return std::any_of(
        paths.begin(), paths.end(), [&](const QString& each) { return cleanedPath(each) == wanted; });
}

FavoritesCommand favoritesCommandFor(
    const QList<FavoriteCandidate>& affected, const QList<FavoriteLink>& links, bool hasFavoritesFolder)
{
    if (!hasFavoritesFolder || affected.isEmpty())
        return FavoritesCommand::unavailable;
    // Only folders can be favourites: one file among the items disables the command.
    if (std::any_of(affected.begin(), affected.end(),
            [](const FavoriteCandidate& item) { return !item.isDirectory; }))
        return FavoritesCommand::unavailable;
    const QStringList resolved = resolvedPathsOf(links);
    // One folder without a favourite is enough for Add: with /a and /b affected and a favourite
    // leading to /a, the answer is add, and the command later skips /a.
    const bool anyNew = std::any_of(affected.begin(), affected.end(),
        [&](const FavoriteCandidate& item) { return !containsSamePath(resolved, item.path); });
    return anyNew ? FavoritesCommand::add : FavoritesCommand::remove;
}

QList<FavoriteLink> matchingFavoriteLinks(
    const QList<FavoriteLink>& links, const QString& destinationPath, const QString& originalPath)
{
    QList<FavoriteLink> found;
    const QString destination = cleanedPath(destinationPath);
    const QString original = cleanedPath(originalPath);
    for (const FavoriteLink& link : links) {
        // The empty checks keep a node without one of the two paths from matching an entry by
        // emptiness. An entry that meets both conditions is still listed once.
        if ((!destination.isEmpty() && cleanedPath(link.resolvedPath) == destination)
            || (!original.isEmpty() && cleanedPath(link.linkPath) == original))
            found.append(link);
    }
    return found;
}

// The cache ---------------------------------------------------------------------------------------

FavoriteLinks& FavoriteLinks::shared()
{
    // Allocated once and not deleted, so no destructor runs at exit while queued closures or the
    // monitor might still refer to it.
    static auto* instance = new FavoriteLinks;
    return *instance;
}

// Defined here, not in the header, because the unique_ptr member needs the complete
// FolderMonitor2, which the header only declares.
FavoriteLinks::FavoriteLinks() = default;
FavoriteLinks::~FavoriteLinks() = default;

const QList<FavoriteLink>& FavoriteLinks::links()
{
    // refresh sets the flag at once, so repeated calls before the first answer do not queue
    // further readings.
    if (!m_requested)
        refresh();
    return m_links;
}

void FavoriteLinks::refresh()
{
    m_requested = true;
    const std::optional<QUrl> url = workingFolders().favoritesFolderURL();
    const std::optional<QString> folder = url ? std::optional<QString>(urlPath(*url)) : std::nullopt;
    // The monitor is replaced only when the folder differs. Until the new reading arrives, m_links
    // still holds the old folder's entries, which is why m_loaded goes back to false.
    if (folder != m_folder) {
        watch(folder);
        m_loaded = false;
    }
    // Raised before the check for a missing folder, so clearing the setting also drops a reading
    // under way: if that carries 4 and the counter is now 5, its answer is ignored.
    const quint64 generation = ++m_generation;
    if (!folder) {
        const bool differs = !m_links.isEmpty();
        m_links.clear();
        m_loaded = true;
        if (differs)
            emit changed();
        return;
    }
    QPointer<FavoriteLinks> self(this);
    // The worker gets the folder and the generation by value and touches no member; the members
    // change on the main queue.
    favoritesQueue().async([self, generation, folder = *folder] {
        QList<FavoriteLink> links = readFavoriteLinks(folder);
        DispatchQueue::main().async([self, generation, links = std::move(links)] {
            // A newer reading is under way: its answer counts, not this one.
            if (!self || generation != self->m_generation)
                return;
            // Set before the comparison, so a reading that finds the same entries, or none, still
            // counts as completed.
            self->m_loaded = true;
            if (links == self->m_links)
                return;
            self->m_links = links;
            emit self->changed();
        });
    });
}

void FavoriteLinks::watch(const std::optional<QString>& folder)
{
    m_folder = folder;
    m_monitor.reset();
    if (!folder)
        return;
    // The URL and the connection are in place before the monitor is registered, so its first
    // report finds a listener. While the folder stays the same, the refresh it triggers leaves
    // this monitor alone.
    m_monitor = std::make_unique<FolderMonitor2>();
    m_monitor->url = fileURL(*folder, true);
    connect(m_monitor.get(), &FolderMonitor2::folderDidChangeChanged, this, [this] { refresh(); });
    m_monitor->registerMonitor(nullptr);
}

// The commands -------------------------------------------------------------------------------------

void addFoldersToFavorites(States* global, const QList<QUrl>& urls)
{
    const std::optional<QUrl> folder = workingFolders().favoritesFolderURL();
    if (!folder || urls.isEmpty())
        return;
    // The window may close while the worker reads. The pointer then turns null, and it is tested
    // on the main queue before use.
    QPointer<States> window(global);
    favoritesQueue().async([window, urls, folder = *folder]() mutable {
        const QList<FavoriteLink> links = readFavoriteLinks(urlPath(folder));
        QStringList taken = resolvedPathsOf(links);
        // Resolved like the items below, so a favourites folder reached through a link is still
        // recognised.
        const QString favorites = resolvedFavoritePath(urlPath(folder));
        PairList pairs;
        for (const QUrl& url : urls) {
            const std::optional<ExaminedItem> item = examineFavoriteCandidate(url);
            // Both forms are compared, since an entry whose target could not be resolved holds the
            // link's text rather than the final place.
            if (!item || !item->isFolder || containsSamePath(taken, item->path)
                || containsSamePath(taken, item->resolvedPath))
                continue;
            // The favourites folder itself, or a folder in it, would make the section hold itself.
            if (isSameOrInsidePath(item->resolvedPath, favorites))
                continue;
            // The same folder twice in one request is linked once.
            taken.append(item->resolvedPath);
            const QUrl target = fileURL(item->path, true);
            // The destination is a wish, not a final name: /a/Docs and /b/Docs both ask for "Docs"
            // here, and runFavoritesCommand finds a free name when it makes the link.
            pairs.append(Pair {
                target, fileURL(urlPath(folder) + QLatin1Char('/') + lastPathComponent(item->path), true)});
        }
        DispatchQueue::main().async([window = std::move(window), pairs] {
            if (!pairs.isEmpty() && window)
                FileOperation::create(window)->addToFavorites(pairs, false);
        });
    });
}

void removeFoldersFromFavorites(States* global, const QList<QUrl>& urls, const QList<QUrl>& ownEntries)
{
    const std::optional<QUrl> folder = workingFolders().favoritesFolderURL();
    if (!folder || (urls.isEmpty() && ownEntries.isEmpty()))
        return;
    QStringList own;
    for (const QUrl& entry : ownEntries)
        own.append(urlPath(entry));
    QPointer<States> window(global);
    favoritesQueue().async([window, urls, own, folder = *folder]() mutable {
        const QList<FavoriteLink> links = readFavoriteLinks(urlPath(folder));
        QStringList targets;
        for (const QUrl& url : urls) {
            // An item that can no longer be examined is matched by its plain path, so the
            // favourite of a deleted folder can still be removed.
            if (const std::optional<ExaminedItem> item = examineFavoriteCandidate(url))
                targets << item->path << item->resolvedPath;
            else if (url.isLocalFile())
                targets << localFilePath(url);
        }
        PairList pairs;
        for (const FavoriteLink& link : links) {
            if (containsSamePath(own, link.linkPath))
                pairs.append(Pair {localFileURL(link.resolvedPath), localFileURL(link.linkPath)});
        }
        // The targets count only when no entry was named directly. Naming one of two entries that
        // lead to the same folder therefore removes just that one.
        if (pairs.isEmpty()) {
            for (const FavoriteLink& link : links) {
                if (containsSamePath(targets, link.resolvedPath))
                    pairs.append(Pair {localFileURL(link.resolvedPath), localFileURL(link.linkPath)});
            }
        }
        DispatchQueue::main().async([window = std::move(window), pairs] {
            // The true marks a removal asked for by the user, which gives the undo step its name.
            if (!pairs.isEmpty() && window)
                FileOperation::create(window)->removeFromFavorites(pairs, true);
        });
    });
}

void runFavoritesCommand(
    const std::shared_ptr<OperationRun>& run, const PairList& pairs, bool adding, bool removal)
{
    // The name follows `removal`, not `adding`: undoing a removal adds links with adding and
    // removal both true, and the step is still called "Remove from Favorites".
    auto undo = UndoAction::create(
        undoActionName(removal ? "Remove from Favorites" : "Add to Favorites"), run->window());
    // The order is kept only while the user arranges the favourites by hand.
    const bool keepOrder = Preferences::shared().reorderFavorites();
    // The references move on to the main queue: the operation and its undo step end there.
    DispatchQueue::global().async([self = run, pairs, adding, removal, keepOrder, undo]() mutable {
        const QString errorTitle
            = operationText(adding ? "Error while creating a symlink" : "Error while removing a symlink");
        PairList done;
        for (const Pair& pair : pairs) {
            // Cancelling stops before the next pair; the pairs already done stay in `done` and can
            // be undone.
            if (self->isCancelled)
                break;
            if (!pair.source || !pair.destination)
                continue;
            QUrl link = *pair.destination;
            try {
                if (adding) {
                    // The free name replaces the wished one in `link`, so the order, the
                    // notification and the undo step refer to the link that was really made.
                    link = uniqueDestinationURL(true, link);
                    makeItemLink(*pair.source, link, false);
                } else {
                    removeItemLink(link, false);
                }
            } catch (const std::exception& error) {
                // There is no progress display to ask in: the failure is shown and the pair left out.
                printDiagnostic(QStringLiteral("FileOperation.favorites: ") + errorTitle
                    + QStringLiteral(": ") + bridgedError(error).localizedDescription);
                showErrorText(errorTitle + QStringLiteral("\n") + bridgedError(error).localizedDescription);
                continue;
            }
            done.append(Pair {pair.source, link});
            if (keepOrder) {
                DispatchQueue::main().async([link, adding] {
                    if (adding)
                        appendToFavoritesOrder(fileURL(urlPath(link), true));
                    else
                        removeFromFavoritesOrder(link);
                });
            }
        }
        DispatchQueue::main().async([self = std::move(self), undo = std::move(undo), done, adding, removal] {
            if (done.isEmpty()) {
                // Nothing changed on disk, so the step created at the start must not stay on the
                // undo stack.
                undo->withdraw();
            } else {
                // Undo runs the opposite command on a new operation with the same `removal`, so
                // that operation registers a step of its own that can be undone in turn.
                undo->action = [global = self->window(), done, adding, removal] {
                    FileOperation::performOnNewOperation(
                        global, [done, adding, removal](FileOperation& fresh) {
                            if (adding)
                                fresh.removeFromFavorites(done, removal);
                            else
                                fresh.addToFavorites(done, removal);
                        });
                };
            }
            // The section and the menus' reading of the folder follow, whatever happened.
            DirTree::shared().refreshFavorites();
            FavoriteLinks::shared().refresh();
            QStringList links;
            for (const Pair& pair : done) {
                links.append(urlPath(*pair.destination));
                if (!adding)
                    DirTree::shared().forgetHashPrefix(*pair.destination);
            }
            // The window that asked shows its new favourites in its sidebar.
            if (adding && !links.isEmpty() && self->window())
                NotificationCenter::defaultCenter().post(QString::fromLatin1(favoritesAddedNotification),
                    {{QStringLiteral("links"), links}}, self->window().data());
            // The callback runs before the signal, and both come after the refreshes above have
            // been asked for.
            if (self->onFinished)
                self->onFinished();
            emit self->finished();
        });
    });
}
