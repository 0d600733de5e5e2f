#pragma once

#include "model/archives/ArchiveItem.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>

// The keys an archive's items can be ordered by; `none` keeps the order they have.
enum class ArchiveSortKey { name, kind, dateModified, originalSize, compressedSize, none };

struct ArchiveSortOptions
{
    ArchiveSortKey key = ArchiveSortKey::name;
    bool ascending = true;
    bool foldersFirst = false;
    bool foldersLast = false;
    // Dates compared by local calendar day.
    bool dateOnly = false;
};

// Whether `a` goes before `b`: folders first or last, then the key, then the name. Never touches the
// file system and answers the same for the same pair throughout a sort. Any thread.
bool compareArchiveItems(const ArchiveItem& a, const ArchiveItem& b, const ArchiveSortOptions& options);
// Whether `a` goes before `b` by the folder rule and the key alone; none when they tie there (the name
// decides ties only for the name key). Any thread.
std::optional<bool> archiveItemOrder(
    const ArchiveItem& a, const ArchiveItem& b, const ArchiveSortOptions& options);

using ArchiveItemComparator = std::function<bool(const ArchiveItem&, const ArchiveItem&)>;
// Sorts the list and every children list below it, stably.
void sortArchiveItemsRecursively(ArchiveItemList& items, const ArchiveItemComparator& comparator);

// Whether the tree holds an item with the path of `item`.
bool archiveItemTreeContains(const ArchiveItemList& items, const ArchiveItem& item);
// The item of `path` in the tree, or none.
MutableArchiveItemPtr archiveItemInTree(const ArchiveItemList& items, const QString& path);
// Whether both trees hold the same paths nested the same way; order and every other field aside.
bool archiveItemTreesMatch(const ArchiveItemList& first, const ArchiveItemList& second);

// Below `item`, folders take the sums of their children's sizes (stopping at the largest size there
// is); files and folders without a children list keep theirs. Walks the levels without recursion.
void sumFolderSizes(ArchiveItem& item);
// Everything below a hidden item, an application or a package is marked hidden.
void hideBundleContents(ArchiveItem& item);

// The entries of the archive a window shows, as a tree. Its owner fills it, then calls
// `announceChange`. Main thread.
class EntryList : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Every item, hidden or not: the roots, each holding its children.
    ArchiveItemList data;
    // What the views show: `data` itself, or `visibleItems` of it.
    ArchiveItemList filtered;
    // The sorting hash of the options `data` was last sorted with.
    qint64 sortSignature = 0;

    // Nests the flat items of `data` (one listing of the archive at `archiveUrl`) under their folders,
    // making the folders no entry stands for; cleans their paths (no leading "./" or "/", no trailing
    // "/", no "." pieces) and gives them the archive's temporary folder. Entries whose path holds a
    // ".." piece are left out, so that no path derived from an entry leads outside its folder, and so
    // are paths of more than 512 pieces; their paths as listed are returned. Folder sizes become the sums of
    // their contents; everything below a hidden item, an application or a package is hidden. Touches no file.
    QStringList buildTree(const QUrl& archiveUrl) { return buildTree(data, archiveUrl); }
    // The same over any flat list of one archive's items, which becomes the roots; any thread.
    static QStringList buildTree(ArchiveItemList& items, const QUrl& archiveUrl);
    // The items of every entry of `archive` (opened from `archiveUrl`), made and nested as buildTree
    // does while the entries are still read, into `items`; compressed sizes the archive does not
    // give are estimated as `SomeArchive::entries` does. Throws as `SomeArchive::entries`. Worker thread.
    static QStringList readTree(SomeArchive& archive, const QUrl& archiveUrl, ArchiveItemList& items);
    // A tree of copies without the hidden items and their contents.
    static ArchiveItemList visibleItems(const ArchiveItemList& items);
    // The archive's temporary folder: the application's working folder and the archive URL's hash;
    // none without a working folder. Any thread.
    static std::optional<QUrl> temporaryFolderOf(const QUrl& archiveUrl);

    void announceChange() { emit changed(); }

signals:
    void changed();
};
