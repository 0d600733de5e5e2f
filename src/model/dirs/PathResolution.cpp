/*
 * Leads from a known tree node to the node for a path, making nodes that are missing, and finds
 * nodes by key to have them listed again. Disk folders go through `ensurePath`, which first checks
 * the entry on disk; device folders go through `dirItemForPathControl` or `dirItemChildForPath`,
 * which match keys made of prefix and path. These add new nodes to the parent's child list in the
 * current child order. The tree is changed in place without a lock, so the calls belong on one
 * thread.
 */
#include "model/dirs/PathResolution.h"

#include "model/archives/ArchiveFormat.h"
#include "model/devices/DevicePaths.h"
#include "model/dirs/DirPopulation.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/ExpandabilityProbes.h"
#include "model/dirs/Repopulation.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/StableHash.h"
#include "platform/FileSystem.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// Refuses names that would not stay a single component below their folder, and names with a null
// character, at which a C path would end early.
bool isUsableName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The root needs its own case: "/" and "x" give /x, not //x.
QString childPathOf(const QString& folder, const QString& name)
{
    return folder.isEmpty() || folder == QLatin1String("/") ? QLatin1Char('/') + name
                                                            : folder + QLatin1Char('/') + name;
}

void insertInOrder(const DirItemPtr& parent, const DirItemPtr& child)
{
    if (!parent->children)
        parent->children = DirItemList();
    const size_t at = childInsertionIndex(*parent->children, *child, ChildOrderSettings::current());
    parent->children->insert(parent->children->begin() + qsizetype(at), child);
}

void appendAndSort(const DirItemPtr& parent, const DirItemPtr& child)
{
    if (!parent->children)
        parent->children = DirItemList();
    parent->children->push_back(child);
    sortChildren(*parent->children, ChildOrderSettings::current());
}

} // namespace

DirItemPtr ensurePath(const DirItemPtr& node, const QString& name)
{
    if (node->isArchive || node->isSearchNode || node->isNonEnumerable || node->isForbidden
        || !isUsableName(name))
        return nullptr;
    const QString path = childPathOf(urlPath(node->destinationUrl), name);
    // One lstat of a known entry; a link is not followed and not taken.
    struct stat info;
    if (::lstat(encodedFileName(path).constData(), &info) != 0)
        return nullptr;
    const bool isFolder = S_ISDIR(info.st_mode);
    // A regular file passes only with an archive's name; sockets, devices and links fail both mode
    // tests.
    if (!isFolder && !(S_ISREG(info.st_mode) && ArchiveFormats::fromFileName(name)))
        return nullptr;
    const QUrl url = fileURL(path, isFolder);
    if (node->children) {
        for (const DirItemPtr& child : *node->children) {
            if (child->destinationUrl == url)
                return child;
        }
    }
    const DirItemPtr made = DirItem::create({.path = path,
        .prefix = node->prefix,
        .children = DirItemList(),
        .parent = node,
        .isApp = node->isApp,
        .isPackage = node->isPackage,
        .forceVisible = node->forceVisible});
    made->fileID = quint64(info.st_ino);
    made->expandabilityPending = true;
    // A document container gets a prefix of its own, registered with the tree. Keys are made of
    // prefix and path, so the identity has to be cleared after the prefix changes, and before the
    // node is listed where look-ups can find it.
    if (made->isDocumentContainer) {
        made->prefix = hashPrefix(made->destinationUrl);
        made->clearIdentity();
        DirTree::shared().prefixes.insert(made->prefix, made->destinationUrl);
    }
    insertInOrder(node, made);
    for (const auto& view : DirTree::shared().pruneOutlineViews())
        view->reloadItem(node, true);
    // Comes last, when the node is already listed and marked as pending.
    probeExpandability({{url, made}});
    return made;
}

DirItemPtr makeDeviceNode(
    const QString& name, const QString& path, const QString& udid, const DirItemPtr& parent)
{
    const DirItemPtr node = DirItem::create(
        {.path = path, .prefix = parent->prefix, .name = name, .children = DirItemList(), .parent = parent});
    // Without a device URL the node keeps the URLs that `DirItem::create` gave it.
    if (const std::optional<QUrl> url = deviceEntryURL(udid, path)) {
        node->destinationUrl = *url;
        node->originalUrl = *url;
    }
    return node;
}

DirItemPtr dirItemChildForPath(const DirItemPtr& node, bool isDirectory, const QString& fullFileName)
{
    if (!node->prefix.startsWith(QLatin1String("idevice-")) || !isDirectory
        || !node->prefix.endsWith(QLatin1Char(':')))
        return nullptr;
    // The name comes from the device: one that would reach outside its folder is refused.
    if (!isUsableName(fullFileName))
        return nullptr;
    // The prefix is "idevice-" (8 characters), the udid and a colon. For "idevice-ab12:", 13
    // characters long, this is `mid(8, 4)`, which gives "ab12".
    const QString udid = node->prefix.mid(8, node->prefix.size() - 9);
    const QString childPath = node->path.isEmpty() ? QLatin1Char('/') + fullFileName
                                                   : node->path + QLatin1Char('/') + fullFileName;
    const QString wanted = node->prefix + childPath;
    if (node->children) {
        for (const DirItemPtr& child : *node->children) {
            if (child->key() == wanted)
                return child;
        }
    }
    const DirItemPtr made = makeDeviceNode(fullFileName, childPath, udid, node);
    appendAndSort(node, made);
    return made;
}

DirItemPtr dirItemForPathControl(const QString& udid, const QString& path)
{
    const QString prefix = QStringLiteral("idevice-") + udid + QLatin1Char(':');
    // The device's root has the bare prefix as its key, so "/" becomes the empty path.
    const QString relative = path == QLatin1String("/") ? QString() : path;
    DirTree& tree = DirTree::shared();
    if (const DirItemPtr found = findDirItem(tree.allData, stableUUIDForString(prefix + relative)))
        return found;
    DirItemPtr current = findDirItem(tree.allData, stableUUIDForString(prefix));
    if (!current || relative.isEmpty())
        return current;
    const QStringList pieces = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // "." and ".." would make nodes whose paths leave the folder they claim to be in.
    for (const QString& piece : pieces) {
        // The whole path is checked before the loop below makes its first node, so a bad piece
        // late in the path leaves no half-made chain behind.
        if (!isUsableName(piece))
            return nullptr;
    }
    // For /DCIM/100 the keys looked for are the prefix with /DCIM, then the prefix with /DCIM/100.
    // Each piece moves `current` one level down, and only levels not found are made.
    QString accumulated;
    for (const QString& piece : pieces) {
        accumulated += QLatin1Char('/') + piece;
        DirItemPtr next;
        if (current->children) {
            for (const DirItemPtr& child : *current->children) {
                if (child->key() == prefix + accumulated) {
                    next = child;
                    break;
                }
            }
        }
        if (!next) {
            next = makeDeviceNode(piece, accumulated, udid, current);
            appendAndSort(current, next);
        }
        current = next;
    }
    return current;
}

// Searches depth first and does not look below a node that matches. After a forbidden or
// populating match the loop goes on to later siblings; a match that is listed again ends the
// search of this list, though callers higher up still go on with theirs.
void requestRepopulation(DirItemList& items, const QString& key)
{
    for (const DirItemPtr& node : items) {
        if (node->key() != key) {
            if (node->children && !node->children->empty())
                requestRepopulation(*node->children, key);
            continue;
        }
        if (node->isForbidden)
            continue;
        if (node->isPopulating()) {
            node->repopulateWhenDone = true;
            continue;
        }
        // Set before the background read starts, so that another request arriving meanwhile takes
        // the branch above and is remembered instead of starting a second read.
        node->setIsPopulating(true);
        reconcileChildren(node, true);
        return;
    }
}

bool sectionShowsPath(const QString& prefix, const QUrl& url, const QString& path)
{
    // Only these four prefixes have a setting here; a section with another prefix is judged by its
    // path alone.
    if ((prefix == QLatin1String("favorites:") && !Preferences::shared().showFavorites())
        || (prefix == QLatin1String("home:") && !Preferences::shared().showHome())
        || (prefix == QLatin1String("icloud:") && !Preferences::shared().showICloud())
        || (prefix == QLatin1String("cs:") && !Preferences::shared().showCS()))
        return false;
    // A whole-component prefix: /home/al holds /home/al/x but not /home/alice.
    return isSameOrInsidePath(path, urlPath(url));
}

QMap<QString, QUrl> prefixesShowingPath(const QMap<QString, QUrl>& prefixes, const QString& path)
{
    QMap<QString, QUrl> shown;
    for (auto it = prefixes.begin(); it != prefixes.end(); ++it) {
        if (sectionShowsPath(it.key(), it.value(), path))
            shown.insert(it.key(), it.value());
    }
    return shown;
}
