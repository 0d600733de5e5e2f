#pragma once

#include "model/files/FileItem.h"

#include <QObject>
#include <QTimer>

#include <functional>

class QAbstractScrollArea;

// Lets go of the pictures of items scrolled far out of view, once scrolling has stopped for a quarter
// of a second: a view over a large folder of pictures keeps a bounded number of them in memory, and a
// fling through it costs one pass, not one per step. Main thread.
class ThumbnailEviction : public QObject
{
    Q_OBJECT

public:
    struct Sources
    {
        // Every item of the view.
        std::function<QList<FileItemPtr>()> items;
        // The items shown in a band of the viewport's coordinates.
        std::function<QList<FileItemPtr>(const QRect& band)> itemsIn;
        // Whether folders' pictures are keyed as folder thumbnails now, when the view's options
        // decide it; without it the flag given at construction holds.
        std::function<bool()> folderThumbnails = {};
    };

    static constexpr int delayMs = 250;

    ThumbnailEviction(QAbstractScrollArea* view, int slot, bool folderThumbnails, Sources sources);

    // Keeps the pictures of the items in the visible part grown by its own size on every side;
    // drops every other item's picture of the slot that the cache can give back. The number dropped.
    int evictNow();

private:
    QAbstractScrollArea* m_view;
    int m_slot;
    bool m_folderThumbnails;
    Sources m_sources;
    QTimer m_timer;
};
