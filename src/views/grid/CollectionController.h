#pragma once

#include "model/files/FileItem.h"

#include <QHash>
#include <QObject>

class MyCollectionView;
class ThumbnailEviction;

// The grid's background work on its items: which picture a cell shows and the loading of thumbnails
// at the 64-point slot (the icon size), and, 0.25 s after the last scroll, the release of thumbnails
// far from the visible area that the disk cache can give back. Main thread.
class CollectionController : public QObject
{
    Q_OBJECT

public:
    explicit CollectionController(MyCollectionView* view);

    static constexpr int slot = 64;

    // Whether the item shows a thumbnail rather than its icon, by the view options in force.
    bool wantsThumbnail(const FileItem& item) const;
    // The thumbnail a cell shows now; null for the icon. The first request for an item without one
    // starts its loading; a claimed item is never requested twice.
    // `row` is where the item is painted.
    const QImage* requestThumbnail(const FileItemPtr& item, int row);
    // Starts the loads the requests since the last call asked for, together.
    void startRequestedLoads();
    // Frees the thumbnails of items beyond one screen around the visible area, when stored on disk;
    // runs by itself 0.25 s after the last scroll. The number freed.
    int evictThumbnails();
    // Loads started so far; for tests.
    int loadsStarted() const { return m_loadsStarted; }

private:
    void thumbnailArrived(const FileItemPtr& item, int requestedAt);

    MyCollectionView* m_view;
    ThumbnailEviction* m_eviction;
    QList<FileItemPtr> m_requested;
    // The row each requested item was painted at, by its record: where it is looked for later, so
    // that no answer makes a large folder's URL index.
    QHash<const FileItem*, int> m_requestedRows;
    int m_loadsStarted = 0;
};
