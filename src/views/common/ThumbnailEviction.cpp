#include "views/common/ThumbnailEviction.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>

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
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_pass = startPass();
        step();
    });
    m_nextTurn.setSingleShot(true);
    m_nextTurn.setInterval(0);
    connect(&m_nextTurn, &QTimer::timeout, this, &ThumbnailEviction::step);
    // Every step of a scroll starts the wait again: one pass after the last. A pass under way ends:
    // what it keeps was near the view it began in.
    const auto restart = [this] {
        m_pass.reset();
        m_nextTurn.stop();
        m_timer.start();
    };
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, restart);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, restart);
}

std::optional<ThumbnailEviction::Pass> ThumbnailEviction::startPass() const
{
    const QRect visible = m_view->viewport()->rect();
    if (visible.height() <= 0 || visible.width() <= 0)
        return std::nullopt;
    // Grown along both directions: a table scrolls down, the list sideways.
    const QRect band
        = visible.adjusted(-visible.width(), -visible.height(), visible.width(), visible.height());
    const QList<FileItemPtr> shown = m_sources.itemsIn(band);
    if (shown.isEmpty())
        return std::nullopt;
    Pass pass;
    pass.kept.reserve(size_t(shown.size()));
    for (const FileItemPtr& item : shown)
        pass.kept.insert(item.get());
    pass.folderThumbnails = m_sources.folderThumbnails ? m_sources.folderThumbnails() : m_folderThumbnails;
    pass.items = m_sources.items();
    return pass;
}

int ThumbnailEviction::evict(Pass& pass, qsizetype count) const
{
    // Read only: a list shared with the rows would otherwise be copied whole.
    const QList<FileItemPtr>& items = pass.items;
    const qsizetype end = std::min(items.size(), pass.next + count);
    int dropped = 0;
    for (; pass.next < end; ++pass.next) {
        const FileItemPtr& item = items.at(pass.next);
        if (item && !pass.kept.contains(item.get())
            && item->releaseCachedThumbnail(m_slot, pass.folderThumbnails))
            ++dropped;
    }
    return dropped;
}

void ThumbnailEviction::step()
{
    if (!m_pass)
        return;
    evict(*m_pass, itemsPerTurn);
    if (m_pass->next < m_pass->items.size())
        m_nextTurn.start();
    else
        m_pass.reset();
}

int ThumbnailEviction::evictNow()
{
    std::optional<Pass> pass = startPass();
    return pass ? evict(*pass, pass->items.size()) : 0;
}
