/*
 * Reduces a list of items to URLs, to one flag per item in the same order, or to a single answer,
 * for menu marks and command rules.
 */
#include "views/common/FileItemValidation.h"

#include <algorithm>

QList<QUrl> fileItemURLs(const QList<FileItemPtr>& items)
{
    QList<QUrl> urls;
    urls.reserve(items.size());
    for (const FileItemPtr& item : items)
        urls.append(item->url);
    return urls;
}

QList<bool> fileItemTextTagFlags(const QList<FileItemPtr>& items, const QString& name)
{
    QList<bool> flags;
    flags.reserve(items.size());
    for (const FileItemPtr& item : items)
        flags.append(item->tags().contains(name));
    return flags;
}

QList<bool> fileItemFieldTags(const QList<FileItemPtr>& items, int stars)
{
    QList<bool> flags;
    flags.reserve(items.size());
    for (const FileItemPtr& item : items)
        flags.append(item->starRating == stars);
    return flags;
}

bool anyItemLacksFlag(const QList<FileItemPtr>& items, bool FileItem::*flag)
{
    // The caller names the field by a pointer to member, as &FileItem::isSymlink, and the search
    // stops at the first item without it.
    return std::any_of(
        items.cbegin(), items.cend(), [flag](const FileItemPtr& item) { return !((*item).*flag); });
}
