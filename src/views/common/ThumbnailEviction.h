#pragma once

#include "model/files/FileItem.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <unordered_set>

class QAbstractScrollArea;

// Lets go of the pictures of items scrolled far out of view, once scrolling has stopped for a quarter
// of a second: a view over a large folder of pictures keeps a bounded number of them in memory, and a
// fling through it costs one pass, not one per step. The pass looks at every item, a few thousand a
// turn, so that a million of them never hold the window up; scrolling again ends it. Main thread.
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
    // Items looked at in one turn of a pass.
    static constexpr qsizetype itemsPerTurn = 32'768;

    ThumbnailEviction(QAbstractScrollArea* view, int slot, bool folderThumbnails, Sources sources);

    // Keeps the pictures of the items in the visible part grown by its own size on every side;
    // drops every other item's picture of the slot that the cache can give back. The number dropped.
    int evictNow();
    // Whether the pass after a scroll is under way.
    bool isPassing() const { return m_pass.has_value(); }

private:
    // What a pass keeps, and the items it has yet to look at.
    struct Pass
    {
        QList<FileItemPtr> items;
        std::unordered_set<const FileItem*> kept;
        bool folderThumbnails = false;
        qsizetype next = 0;
    };
    std::optional<Pass> startPass() const;
    // Looks at up to `count` more items of `pass`; the number of pictures dropped.
    int evict(Pass& pass, qsizetype count) const;
    void step();

    QAbstractScrollArea* m_view;
    int m_slot;
    bool m_folderThumbnails;
    Sources m_sources;
    QTimer m_timer;
    QTimer m_nextTurn;
    std::optional<Pass> m_pass;
};
