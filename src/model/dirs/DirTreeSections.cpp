/*
 * Builds the fixed sections of the sidebar, such as Favorites, Tags and Trash, and puts them into
 * allData. addSectionRoots asks makeSectionRoot for one root per section type, tests three of the
 * folder-based ones with a blocking probe, and starts listing those that pass. Tags and ratings
 * have no folder: their children are made here, and rebuildTagNodes replaces the tag children
 * later. The day change handler is separate from this and marks the registered folder monitors as
 * changed.
 */
#include "platform/AppIdentity.h"
#include "model/dirs/DirTree.h"
#include "model/utilities/StableHash.h"

#include "model/dirs/FolderMonitor2.h"
#include "model/dirs/MonitorServices.h"
#include "model/dirs/TagTables.h"
#include "model/files/MergedListings.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <dirent.h>
#include <unistd.h>

namespace {

// A filled circle and an en space, put in front of the tag names.
const QString bulletAndSpace = QString(QChar(0x25CF)) + QChar(0x2002);

QString title(const char* text)
{
    return QCoreApplication::translate("DirTree", text);
}

// Whether a section's folder can be used: it can be listed (and, with `writable`, written to). A
// volume that does not answer counts as unusable. Blocking up to the volume probe's bound.
bool sectionFolderUsable(const QString& path, bool writable)
{
    // The responsiveness probe must come before access() and opendir(), since either can hang on a
    // volume that does not answer.
    if (path.isEmpty() || !volumeIsResponsive(path))
        return false;
    const QByteArray name = encodedFileName(path);
    if (writable && ::access(name.constData(), W_OK) != 0)
        return false;
    // Opening the folder is the test itself, as it shows that the folder exists and can be listed;
    // the handle is closed at once.
    DIR* folder = ::opendir(name.constData());
    if (!folder)
        return false;
    ::closedir(folder);
    return true;
}

// Also used for the star ratings. The parent is set at creation, so the root has to exist before
// its children.
DirItemPtr tagNode(const DirItemPtr& root, const QString& prefix, const QString& name)
{
    DirItemPtr node = DirItem::create({.prefix = prefix, .name = name, .parent = root});
    node->isNonEnumerable = true;
    return node;
}

DirItemList tagChildren(const DirItemPtr& root)
{
    DirItemList children;
    const QStringList& labels = TagTables::labelNames();
    // This list sets the display order, while the number stays the tag's identity: the first child
    // has prefix "tag6:" and the label at index 6. value() gives an empty string for an index past
    // the end, so a short label list does not crash.
    for (const int number : {6, 7, 5, 2, 4, 3, 1}) {
        DirItemPtr node
            = tagNode(root, QStringLiteral("tag%1:").arg(number), bulletAndSpace + labels.value(number));
        node->isTagNode = true;
        node->tagNumber = number;
        children.push_back(node);
    }
    for (const QString& tag : TagTables::textTags()) {
        DirItemPtr node
            = tagNode(root, QStringLiteral("tag-") + tag + QLatin1Char(':'), bulletAndSpace + tag);
        node->isTextTagNode = true;
        node->tagName = tag;
        children.push_back(node);
    }
    return children;
}

} // namespace

// Gives a null pointer for a node type that no branch knows, so callers have to test the result.
DirItemPtr DirTree::makeSectionRoot(const QString& nodeType) const
{
    const QString user = urlPath(userDir);
    const QString home = urlPath(homeDir);
    DirItemPtr root;
    const auto make = [&](const QString& path, const QString& prefix, const QString& name,
                          std::optional<QString> icon = std::nullopt) {
        root = DirItem::create({.path = path,
            .prefix = prefix,
            .name = name,
            .children = DirItemList(),
            .customIcon = icon,
            .nodeType = nodeType});
    };
    if (nodeType == QLatin1String("home")) {
        make(home, QStringLiteral("home:"), title("Home"));
    } else if (nodeType == QLatin1String("icloud")) {
        make(user + QStringLiteral("/Library/Mobile Documents/com~apple~CloudDocs"),
            QStringLiteral("icloud:"), title("iCloud Drive"));
    } else if (nodeType == QLatin1String("cs")) {
        make(user + QStringLiteral("/Library/CloudStorage"), QStringLiteral("cs:"), title("Cloud Storage"));
    } else if (nodeType == QLatin1String("favorites")) {
        // Without a favorites folder the path stays empty, which sectionFolderUsable later
        // rejects, so addSectionRoots leaves the section out.
        const std::optional<QUrl> folder = workingFolders().favoritesFolderURL();
        make(folder ? urlPath(*folder) : QString(), QStringLiteral("favorites:"), title("Favorites"),
            QStringLiteral("star.fill"));
        root->isCategory = true;
    } else if (nodeType == QLatin1String("recent")) {
        make(QString(), QStringLiteral("recent:"), title("Recent Files"), QStringLiteral("clock"));
        // `make` gives an empty child list; this root is to have no list at all.
        root->children.reset();
        root->isNonEnumerable = true;
    } else if (nodeType == QLatin1String("tags")) {
        make(QString(), QStringLiteral("tags:"), title("Tags"), QStringLiteral("circlebadge.2"));
        root->isCategory = true;
        root->isNonEnumerable = true;
        // The children point back to the root, so they can only be made after `make` has run.
        root->children = tagChildren(root);
    } else if (nodeType == QLatin1String("ratings")) {
        make(QString(), QStringLiteral("ratings:"), title("Star Rating"), QStringLiteral("star.circle"));
        root->isCategory = true;
        root->isNonEnumerable = true;
        DirItemList ratings;
        for (int stars = 1; stars <= 5; ++stars) {
            // Filled stars come first, then empty ones up to five: for 2 this gives ★★☆☆☆ under
            // the prefix "rating2:".
            const QString name = QString(stars, QChar(0x2605)) + QString(5 - stars, QChar(0x2606));
            DirItemPtr node = tagNode(root, QStringLiteral("rating%1:").arg(stars), name);
            node->isRatingNode = true;
            node->stars = stars;
            ratings.push_back(node);
        }
        root->children = ratings;
    } else if (nodeType == QLatin1String("searches")) {
        // Our own data folder: a Linux home has no Library.
        make(AppIdentity::dataDirectory() + QStringLiteral("/Saved Searches"), QStringLiteral("searches:"),
            title("Saved Searches"), QStringLiteral("magnifyingglass"));
        root->isCategory = true;
    } else if (nodeType == QLatin1String("trash")) {
        make(userTrashPath(), QStringLiteral("trash:"), trashDisplayName(),
            QStringLiteral("trash"));
    }
    return root;
}

void DirTree::addSectionRoots()
{
    for (const char* section :
        {"icloud", "cs", "favorites", "recent", "tags", "ratings", "searches", "trash"}) {
        const QString type = QString::fromLatin1(section);
        DirItemPtr root = makeSectionRoot(type);
        if (!root)
            continue;
        // These three are probed before they are shown. The others are added untested, including
        // searches and trash, which also have a path.
        const bool overFolder = type == u"icloud" || type == u"cs" || type == u"favorites";
        if (!overFolder) {
            allData.push_back(root);
            continue;
        }
        // A section over a folder that cannot be used is left out for the whole run.
        if (!sectionFolderUsable(root->path, type == u"icloud"))
            continue;
        // Favorites goes to the front of the roots whatever its place in the list above; the rest
        // keep the list's order.
        if (type == u"favorites")
            allData.insert(allData.begin(), root);
        else
            allData.push_back(root);
        // The root is already in allData here, because populateNode is given only the list and the
        // key to find it by.
        prefixes.insert(root->prefix, root->destinationUrl);
        // Listed in the background, so the section is filled when it first shows.
        populateNode(allData, root->key(), false, false, false);
    }
    populated = true;
}

void DirTree::rebuildTagNodes()
{
    // The tags root has an empty path, so its key is its prefix alone and the identifier can be
    // derived from "tags:".
    const DirItemPtr root = findDirItem(allData, stableUUIDForString(QStringLiteral("tags:")));
    if (!root)
        return;
    root->children = tagChildren(root);
    for (const auto& view : pruneOutlineViews())
        view->reloadKeepingSelection(allData);
    // This further reload waits for a later turn of the main queue, by which time the tree may be
    // gone; hence the guarded pointer.
    DispatchQueue::main().async([tree = QPointer<DirTree>(this)] {
        if (tree)
            tree->reloadOutlines();
    });
}

void DirTree::dayChanged()
{
    // One block per registration: a monitor registered twice is marked twice.
    for (const MonitorRegistration& registration : monitorRegistry()) {
        // The registration is copied into the block, and its monitor and owner are tested when the
        // block runs, not when it is queued.
        DispatchQueue::main().async([registration] {
            if (registration.monitor)
                registration.monitor->incrementFolderDidChange();
            if (registration.owner)
                MonitorServices::shared().ownerRule(registration.owner);
        });
    }
    // Sent once the blocks are queued, without waiting for them to run.
    emit dayDidChange();
}
