#include "views/table/TableRowHeader.h"

TableRowHeader::TableRowHeader(QWidget* parent)
    : QHeaderView(Qt::Vertical, parent)
{
    // As the table's own row header is made.
    setSectionsClickable(true);
    setHighlightSections(true);
}

void TableRowHeader::setModel(QAbstractItemModel* rows)
{
    if (rows == model())
        return;
    disconnect(m_appending);
    QHeaderView::setModel(rows);
    if (!rows)
        return;
    // Qt connects its insertion by name; where it would not let go of it, it stays the only one.
    if (disconnect(rows, SIGNAL(rowsInserted(QModelIndex, int, int)), this,
            SLOT(sectionsInserted(QModelIndex, int, int))))
        m_appending = connect(rows, &QAbstractItemModel::rowsInserted, this, &TableRowHeader::rowsAdded);
}

void TableRowHeader::rowsAdded(const QModelIndex& parent, int first, int last)
{
    // Rows that end the model came at its end. The header's count is not asked: that would first
    // lay out what is waiting, the new rows with it.
    if (parent == rootIndex() && first <= last && last + 1 == model()->rowCount(parent))
        initializeSections();
    else
        sectionsInserted(parent, first, last);
}
