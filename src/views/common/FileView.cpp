/*
 * Answers questions on rows and selection in the same way for views of different layouts, working
 * through the QAbstractItemView given at construction. Selected items come from the selection's
 * ranges, which are merged into row runs and looked up in the FileRowModel. The model or selection
 * model may be missing, and then lists come back empty and renames fail. Renaming an item goes
 * from the item to its row and on to the view's own beginRename, for which rowToRename and editRow
 * are the shared helpers.
 */
#include "views/common/FileView.h"

#include "model/files/FileList.h"
#include "model/listing/FileRowModel.h"
#include "model/prefs/States.h"
#include "views/common/SteadyScrollBar.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <utility>

FileView::FileView(QAbstractItemView& widget, States* states)
    : m_states(states)
    , m_widget(widget)
{
    // Before the view's parts connect to its bar.
    SteadyScrollBar::install(widget);
}

QWidget* FileView::fileViewWidget() const
{
    return &m_widget;
}

States* FileView::states() const
{
    return m_states;
}

FileRowModel* FileView::fileRows() const
{
    // Null without a model and also when the model is of another class, so callers check the
    // result.
    return qobject_cast<FileRowModel*>(m_widget.model());
}

QList<ItemRange> FileView::selectedRowRanges() const
{
    QItemSelectionModel* selection = m_widget.selectionModel();
    if (!selection)
        return {};
    // Read from the selection's ranges: asking row by row costs every cell, which a Select All of a
    // large folder cannot afford. Rows are in display order, headers never selected.
    QList<ItemRange> ranges;
    for (const QItemSelectionRange& range : selection->selection()) {
        // A selected row may be covered by several ranges split by column; taking those that start
        // in column 0 keeps its other parts from counting again. Rows 3 to 5 give {3, 3}.
        if (range.isValid() && range.left() == 0)
            ranges.append({range.top(), range.bottom() - range.top() + 1});
    }
    return mergedRanges(std::move(ranges));
}

QList<FileItemPtr> FileView::selectedItems() const
{
    const FileRowModel* rows = fileRows();
    return rows ? rows->itemsInRanges(selectedRowRanges()) : QList<FileItemPtr>();
}

QList<FileItemPtr> FileView::itemsToOpen() const
{
    QList<FileItemPtr> items = selectedItems();
    // Only an empty selection falls back to the current item, and a current row without an item
    // adds nothing.
    if (const FileRowModel* rows = fileRows(); items.isEmpty() && rows && m_widget.currentIndex().isValid())
        if (const FileItemPtr item = rows->itemAtRow(m_widget.currentIndex().row()))
            items << item;
    return items;
}

bool FileView::renameInPlace(const FileItemPtr& item)
{
    const FileRowModel* rows = fileRows();
    const std::optional<int> row = rows && item ? rows->rowForItem(*item) : std::nullopt;
    return row && beginRename(*row);
}

std::optional<int> FileView::rowToRename(std::optional<int> row, RenameChoice choice) const
{
    if (row)
        return row;
    const QList<ItemRange> selected = selectedRowRanges();
    const std::optional<int> first
        = selected.isEmpty() ? std::nullopt : std::optional<int>(int(selected.first().first));
    const QModelIndex current = m_widget.currentIndex();
    const std::optional<int> currentRow
        = current.isValid() ? std::optional<int>(current.row()) : std::nullopt;
    // With row 7 current and rows 2 and 3 selected, currentFirst gives 7, selectionFirst gives 2
    // and onlySelected gives none.
    switch (choice) {
    case RenameChoice::currentFirst:
        return currentRow ? currentRow : first;
    case RenameChoice::selectionFirst:
        return first ? first : currentRow;
    case RenameChoice::onlySelected:
        return selected.size() == 1 && selected.first().count == 1 ? first : std::nullopt;
    }
    return std::nullopt;
}

bool FileView::editRow(
    std::optional<int> row, int column, const std::function<bool(const QModelIndex&)>& edit)
{
    const QModelIndex index = row && m_widget.model() ? m_widget.model()->index(*row, column) : QModelIndex();
    if (!index.isValid())
        return false;
    m_widget.scrollTo(index);
    return edit(index);
}

void FileView::selectAllItems()
{
    m_widget.selectAll();
}

void FileView::deselectAllItems()
{
    m_widget.clearSelection();
}

void FileView::showMenuOutline(bool shown, bool onShownFolder)
{
    m_showingMenu = shown;
    // exchange stores the new target and hands back the old one, so the change is known before the
    // hook is told.
    const bool targetChanged = std::exchange(m_isTarget, onShownFolder) != onShownFolder;
    m_widget.viewport()->update();
    menuOutlineChanged(targetChanged);
}
