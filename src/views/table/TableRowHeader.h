#pragma once

#include <QHeaderView>

// The table's row header, which takes rows added at its end by sizing its list of rows first and
// filling it after. Qt's own insertion reads each new row's entry before it writes it, so at a large
// folder's growth each fresh page of that list faults twice, the second time with a flush of every
// processor's address tables: tens of milliseconds per growth at a million rows. Rows put anywhere
// else go Qt's way. Main thread.
class TableRowHeader : public QHeaderView
{
public:
    explicit TableRowHeader(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

private:
    void rowsAdded(const QModelIndex& parent, int first, int last);

    QMetaObject::Connection m_appending;
};
