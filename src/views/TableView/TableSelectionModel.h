#pragma once

#include <QItemSelectionModel>

class TableDataSource;

// The table's selection: group header rows never enter it, however the selection is made (a click,
// a drag over the rows, Shift with the arrows, Select All). A selection made only of headers becomes
// the nearest item row alone, so a click on a header selects its group's first item. Main thread.
class TableSelectionModel : public QItemSelectionModel
{
    Q_OBJECT

public:
    explicit TableSelectionModel(TableDataSource* model, QObject* parent = nullptr);

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

    // `selection` without the header rows of `model`.
    static QItemSelection withoutHeaders(const QItemSelection& selection, const TableDataSource& model);

private:
    TableDataSource* m_source;
};
