/*
 * Strips group header rows from a selection before the base class stores it. select hands
 * ungrouped tables and empty selections straight on; otherwise withoutHeaders cuts the ranges into
 * runs of item rows, and a selection with nothing left may be replaced by one nearby row.
 */
#include "views/TableView/TableSelectionModel.h"

#include "views/TableView/TableDataSource.h"

TableSelectionModel::TableSelectionModel(TableDataSource* model, QObject* parent)
    : QItemSelectionModel(model, parent)
    , m_source(model)
{ }

QItemSelection TableSelectionModel::withoutHeaders(
    const QItemSelection& selection, const TableDataSource& model)
{
    QItemSelection result;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid())
            continue;
        // Each run of item rows inside the range stays, with the range's columns.
        int top = range.top();
        // The loop runs one row past the end so that the last run is closed too. For rows 0 to 5
        // with headers at 0 and 3, row 3 closes 1 to 2 and row 6 closes 4 to 5.
        for (int row = range.top(); row <= range.bottom() + 1; ++row) {
            if (row <= range.bottom() && !model.isGroupRow(row))
                continue;
            if (row > top) {
                result.append(QItemSelectionRange(model.index(top, range.left(), range.parent()),
                    model.index(row - 1, range.right(), range.parent())));
            }
            top = row + 1;
        }
    }
    return result;
}

void TableSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    if (!m_source || !m_source->isGrouped() || selection.isEmpty()) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    const QItemSelection items = withoutHeaders(selection, *m_source);
    if (items.isEmpty() && command.testFlag(QItemSelectionModel::Select)) {
        std::optional<int> nearest;
        for (const QItemSelectionRange& range : selection) {
            if (range.isValid() && (nearest = m_source->nearestItemRow(range.top())))
                break;
        }
        // With no item row to be found, the empty selection goes to the base class with the
        // caller's command.
        if (nearest) {
            const QModelIndex first = m_source->index(*nearest, 0);
            QItemSelectionModel::select(QItemSelection(first, first),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
    }
    QItemSelectionModel::select(items, command);
}
