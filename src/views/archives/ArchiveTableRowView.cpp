/*
 * Paints the decoration of one outline row: stripe, selection, menu outline and drop feedback. An
 * object is built for a single drawRow call and keeps only a reference to the view, the row's
 * first-column index and its rectangle; selection, affected entries, focus and drop target are
 * read from the view at paint time. The selection and the menu outline also look at the rows above
 * and below, so that adjoining marked rows can be shaped together.
 */
#include "views/archives/ArchiveTableRowView.h"

#include "views/archives/ArchiveOutlineView.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "views/table/MyTableView.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

ArchiveTableRowView::ArchiveTableRowView(
    const ArchiveOutlineView& parentView, const QModelIndex& item, const QRectF& bounds)
    : m_parentView(parentView)
    , m_item(item.siblingAtColumn(0))
    , m_bounds(bounds)
{ }

bool ArchiveTableRowView::isSelected(const QModelIndex& index) const
{
    const QItemSelectionModel* selection = m_parentView.selectionModel();
    return index.isValid() && selection && selection->isRowSelected(index.row(), index.parent());
}

// Entries are matched by path, not by pointer. The first and last rows pass an invalid neighbour,
// for which itemAt has to return none.
bool ArchiveTableRowView::isAffected(const QModelIndex& index) const
{
    const MutableArchiveItemPtr item = m_parentView.itemAt(index);
    if (!item)
        return false;
    return std::any_of(m_parentView.affectedItems.cbegin(), m_parentView.affectedItems.cend(),
        [&](const ArchiveItemWithPath& affected) { return affected.first->path == item->path; });
}

void ArchiveTableRowView::drawBackground(QPainter& painter) const
{
    if (!Preferences::shared().alternatingTableBackground())
        return;
    // The stripes follow the rows as drawn, open folders included.
    const double height = std::max(1.0, m_bounds.height());
    // Adding the scroll offset turns the position on screen into one in the whole list, so stripes
    // stay with their rows. With rows 20 high and a scroll of 50, a row drawn at -10 gives 40 / 20
    // = 2 and stays plain, while the next gives 3 and is striped. The 0.5 rounds to the nearest
    // row.
    const int row = int((m_bounds.top() + m_parentView.verticalScrollBar()->value()) / height + 0.5);
    if (row % 2 == 1)
        painter.fillRect(
            m_bounds, m_parentView.palette().color(QPalette::Active, QPalette::Base).darker(104));
}

void ArchiveTableRowView::drawSelection(QPainter& painter) const
{
    if (!isSelected(m_item))
        return;
    const QColor theme = themeColor();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Keeps the shape inside this row, whatever rectangle selectionShape returns for joined rows.
    painter.setClipRect(m_bounds);
    QPainterPath shape;
    shape.addRoundedRect(MyTableView::selectionShape(m_bounds, isSelected(m_parentView.indexAbove(m_item)),
                             isSelected(m_parentView.indexBelow(m_item))),
        6, 6);
    QColor fill = theme;
    const bool focused = m_parentView.hasFocus();
    fill.setAlphaF(focused ? 0.75f : 0.5f);
    painter.fillPath(shape, fill);
    if (!focused) {
        // Without the focus: a lighter fill with a thin line just inside its edge.
        painter.setClipPath(shape, Qt::IntersectClip);
        // The pen is 2 wide and centred on the edge, but the clip leaves only its inner half, 1
        // pixel. Half-opaque over a half-opaque fill, the line reaches 1 - 0.5 * 0.5 = 0.75, as
        // strong as the focused fill.
        QColor line = theme;
        line.setAlphaF(0.5f);
        painter.setPen(QPen(line, 2));
        painter.drawPath(shape);
    }
    painter.restore();
}

void ArchiveTableRowView::drawMenuOutline(QPainter& painter) const
{
    if (!m_parentView.isShowingMenu() || m_parentView.affectedItems.isEmpty() || !isAffected(m_item))
        return;
    const bool previous = isAffected(m_parentView.indexAbove(m_item));
    const bool next = isAffected(m_parentView.indexBelow(m_item));
    const QColor theme = themeColor();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(m_bounds);
    QPainterPath outline;
    outline.addRoundedRect(MyTableView::menuOutlineShape(m_bounds, true, previous, next), 5, 5);
    QColor first = theme;
    first.setAlphaF(0.5f);
    // Both strokes follow the same path: the text colour at 0.3 lies over the theme colour, which
    // keeps the outline visible on a row already filled with that theme colour.
    painter.strokePath(outline, QPen(first, 2));
    QColor second = m_parentView.palette().color(QPalette::WindowText);
    second.setAlphaF(0.3f);
    painter.strokePath(outline, QPen(second, 2));
    painter.restore();
}

void ArchiveTableRowView::drawDraggingDestinationFeedback(QPainter& painter) const
{
    // With no drop target the view returns an invalid index, which would equal an invalid m_item,
    // hence the first test. As m_item is always in column 0, the drop target must be a column 0
    // index too.
    if (!m_item.isValid() || m_parentView.dropTarget() != QPersistentModelIndex(m_item))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath feedback;
    feedback.addRoundedRect(m_bounds.adjusted(10, 0, -10, 0), 6, 6);
    QColor fill = m_parentView.palette().color(QPalette::Button);
    fill.setAlphaF(0.4f);
    painter.fillPath(feedback, fill);
    painter.restore();
}
