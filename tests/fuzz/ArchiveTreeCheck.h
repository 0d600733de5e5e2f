#pragma once

#include "FuzzSupport.h"

#include "model/archives/EntryList.h"

// The tree an archive's entries make, with what must hold of it whatever the entries are.

inline QUrl fuzzedArchiveUrl()
{
    return QUrl::fromLocalFile(QStringLiteral("/archives/fuzzed.zip"));
}

namespace ArchiveTreeCheck {

// Every item of the tree, checked on the way: no path leads outside the archive's folder.
inline void walk(const ArchiveItemList& items, const QString& parent, QList<ArchiveItemPtr>& all)
{
    for (const MutableArchiveItemPtr& item : items) {
        fuzzCheck(!item->path.isEmpty() && !item->path.startsWith(u'/') && !item->path.endsWith(u'/'),
            "an item's path is relative and clean");
        const QStringList pieces = item->path.split(u'/');
        fuzzCheck(!pieces.contains(QStringLiteral("..")) && !pieces.contains(QStringLiteral("."))
                && !pieces.contains(QString()),
            "an item's path has no \".\", \"..\" or empty piece");
        fuzzCheck(parent.isEmpty() ? pieces.size() == 1 : item->path == parent + u'/' + pieces.last(),
            "an item lies in its parent");
        fuzzCheck(item->originalSize >= 0 && item->compressedSize >= 0, "sizes are not negative");
        all.append(item);
        if (item->children)
            walk(*item->children, item->path, all);
    }
}

} // namespace ArchiveTreeCheck

// Builds the tree of `entries`, checks it, and sorts what is visible of it as the views do.
inline void checkArchiveTree(const QList<SomeArchiveEntry>& entries)
{
    ArchiveItemList items;
    for (const SomeArchiveEntry& entry : entries)
        items.append(std::make_shared<ArchiveItem>(fuzzedArchiveUrl(), entry));
    EntryList::buildTree(items, fuzzedArchiveUrl());
    QList<ArchiveItemPtr> all;
    ArchiveTreeCheck::walk(items, QString(), all);
    for (const ArchiveItemPtr& item : all)
        fuzzCheck(archiveItemTreeContains(items, *item), "every item is found in the tree");
    ArchiveItemList visible = EntryList::visibleItems(items);
    for (const ArchiveSortKey key :
        {ArchiveSortKey::name, ArchiveSortKey::kind, ArchiveSortKey::originalSize}) {
        ArchiveSortOptions options;
        options.key = key;
        options.foldersFirst = key == ArchiveSortKey::kind;
        sortArchiveItemsRecursively(visible,
            [&](const ArchiveItem& a, const ArchiveItem& b) { return compareArchiveItems(a, b, options); });
    }
}
