#include "views/table/MyTableView.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "views/common/FileViewContextMenu.h"
#include "views/table/TableDataSource.h"

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMetaMethod>
#include <QPointer>

#include <algorithm>

QList<ItemRange> MyTableView::selectedRowRanges() const
{
    if (!model() || !selectionModel())
        return {};
    // Read from the selection's ranges in one pass: asking row by row (selectedRows) costs every
    // cell of every row, which a Select All of a large folder cannot afford.
    const int lastColumn = model()->columnCount(rootIndex()) - 1;
    QList<ItemRange> ranges;
    QList<std::pair<int, int>> partial;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        if (range.left() == 0 && range.right() == lastColumn)
            ranges.append({range.top(), range.bottom() - range.top() + 1});
        else
            partial.append({range.top(), range.bottom()});
    }
    // Rows selected cell by cell count when every cell is selected, as selectedRows has it.
    for (const auto& [top, bottom] : std::as_const(partial)) {
        for (int row = top; row <= bottom; ++row) {
            if (selectionModel()->isRowSelected(row, rootIndex()))
                ranges.append({row, 1});
        }
    }
    return mergedRanges(std::move(ranges));
}

void MyTableView::applyIconSizeCommand(Command command)
{
    Preferences::shared().setTableIconSize(command == Command::setIconSize16 ? 0
            : command == Command::setIconSize24                              ? 8
                                                                             : 16);
    updateRowHeight();
}

void MyTableView::calculateSizes(const QList<FileItemPtr>& items)
{
    if (m_columns)
        m_columns->calculate(items);
}

void MyTableView::selectFirstItem()
{
    // The first item, below the first group's header in a grouped table.
    auto* source = qobject_cast<FileRowModel*>(model());
    const std::optional<int> first = source ? source->firstItemRow() : std::nullopt;
    if (first && selectedItems().isEmpty())
        selectRow(*first);
}

void MyTableView::menuOutlineChanged(bool changed)
{
    if (changed || m_showingMenu)
        emit targetChanged(m_isTarget);
}
