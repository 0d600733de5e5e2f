#include "views/common/ThumbnailEviction.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <unordered_set>

ThumbnailEviction::ThumbnailEviction(
    QAbstractScrollArea* view, int slot, bool folderThumbnails, Sources sources)
    : QObject(view)
    , m_view(view)
    , m_slot(slot)
    , m_folderThumbnails(folderThumbnails)
    , m_sources(std::move(sources))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &ThumbnailEviction::evictNow);
    // Every step of a scroll starts the wait again: one pass after the last.
    const auto restart = [this] { m_timer.start(); };
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, restart);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, restart);
}

int ThumbnailEviction::evictNow()
{
    const QRect visible = m_view->viewport()->rect();
    if (visible.height() <= 0 || visible.width() <= 0)
        return 0;
    // Grown along both directions: a table scrolls down, the list sideways.
    const QRect band
        = visible.adjusted(-visible.width(), -visible.height(), visible.width(), visible.height());
    const QList<FileItemPtr> shown = m_sources.itemsIn(band);
    if (shown.isEmpty())
        return 0;
    std::unordered_set<const FileItem*> kept;
    kept.reserve(size_t(shown.size()));
    for (const FileItemPtr& item : shown)
        kept.insert(item.get());
    const bool folderThumbnails
        = m_sources.folderThumbnails ? m_sources.folderThumbnails() : m_folderThumbnails;
    int dropped = 0;
    for (const FileItemPtr& item : m_sources.items()) {
        if (item && !kept.contains(item.get()) && item->releaseCachedThumbnail(m_slot, folderThumbnails))
            ++dropped;
    }
    return dropped;
}
