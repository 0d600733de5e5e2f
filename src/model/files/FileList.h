#pragma once

#include "model/files/FileItem.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class ThumbnailStore;

// The items one file area shows: `data` in the folder's sort order, `filtered` the displayed part,
// the signature of the sort, and the thumbnail names claimed for its items. Held by shared pointer
// (items point back to it weakly). It announces nothing: holders re-read `filtered` when the window
// state says the list changed. Main thread only.
class FileList
{
public:
    explicit FileList(ThumbnailStore* store = nullptr);
    ~FileList();
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;

    QList<FileItemPtr> data;
    QList<FileItemPtr> filtered;
    qint64 sortSignature = 0;
    std::optional<QString> thumbnailOwner;
    QSet<QString> thumbnailNames;

    // Makes `owner` the list's owner; a change of owner gives back every claimed thumbnail name.
    void setThumbnailOwner(const std::optional<QString>& owner);
    // `filtered` = the items of `data` that are not hidden, in order.
    void collectItems();
    // Claims a thumbnail name for the list once.
    void recordThumbnailName(const QString& name);

private:
    void releaseThumbnailNames();

    ThumbnailStore* m_store;
};
