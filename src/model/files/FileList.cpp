#include "model/files/FileList.h"

#include "model/files/ThumbnailStore.h"

FileList::FileList(ThumbnailStore* store)
    : m_store(store ? store : &ThumbnailStore::shared())
{ }

FileList::~FileList()
{
    releaseThumbnailNames();
}

void FileList::releaseThumbnailNames()
{
    if (thumbnailNames.isEmpty())
        return;
    const QSet<QString> names = std::exchange(thumbnailNames, {});
    m_store->updateReferences(names);
}

void FileList::setThumbnailOwner(const std::optional<QString>& owner)
{
    if (owner && thumbnailOwner && *owner == *thumbnailOwner)
        return;
    thumbnailOwner = owner;
    releaseThumbnailNames();
}

void FileList::collectItems()
{
    QList<FileItemPtr> kept;
    kept.reserve(data.size());
    for (const FileItemPtr& item : std::as_const(data)) {
        if (!item->isHidden)
            kept.append(item);
    }
    filtered = std::move(kept);
}

void FileList::recordThumbnailName(const QString& name)
{
    if (thumbnailNames.contains(name))
        return;
    thumbnailNames.insert(name);
    m_store->retainName(name);
}
