#pragma once

#include <QModelIndex>
#include <QRectF>

class ArchiveOutlineView;
class QPainter;

// How one row of the archive outline looks beneath its cells: the alternating stripe, the selection
// as a rounded shape in the theme colour that joins selected neighbours into one, the outline around
// the entries an open context menu acts on, and the highlight of a folder a drop would go into.
// Made for each row as it is drawn. Main thread.
class ArchiveTableRowView
{
public:
    ArchiveTableRowView(const ArchiveOutlineView& parentView, const QModelIndex& item, const QRectF& bounds);

    void drawBackground(QPainter& painter) const;
    void drawSelection(QPainter& painter) const;
    void drawMenuOutline(QPainter& painter) const;
    void drawDraggingDestinationFeedback(QPainter& painter) const;

private:
    bool isSelected(const QModelIndex& index) const;
    // Whether the open menu acts on the entry of `index`.
    bool isAffected(const QModelIndex& index) const;

    const ArchiveOutlineView& m_parentView;
    QModelIndex m_item;
    QRectF m_bounds;
};
