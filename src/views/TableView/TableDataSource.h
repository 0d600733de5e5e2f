#pragma once

#include "model/files/FileItem.h"
#include "model/files/FileList.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QUrl>

#include <optional>

class States;

// The rows of the table: the window's displayed items (`FileList::filtered`), one row each, in the
// list's order, and the values of their cells. The rows follow the list's change notices: items
// that come and go are inserted and removed, a re-sort moves rows with their selection, records read
// again change their cells; only a new location resets the model. Main thread only.
class TableDataSource : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        // The row's FileItem (a FileItemPtr in a QVariant).
        ItemRole = Qt::UserRole + 1,
        // The column identifier.
        ColumnIdRole,
        // Drawn dimmed: a hidden item, or in the name column an item marked by the last Cut.
        DimmedRole,
    };

    TableDataSource(States* states, QObject* parent = nullptr);
    ~TableDataSource() override;

    // Follows `list` from now on (none: no rows). The rows start as its displayed items.
    void setFileList(const std::shared_ptr<FileList>& list);
    FileList* fileList() const { return m_list.get(); }

    const QList<FileItemPtr>& items() const { return m_items; }
    // The item shown at a row; none out of range.
    FileItemPtr itemAtRow(int row) const;
    // The row that shows the item with the same URL; none when it is not listed.
    std::optional<int> rowForItem(const FileItem& item) const;
    std::optional<int> rowForURL(const QUrl& url) const;
    // The items at those rows, in ascending row order; rows out of range give nothing.
    QList<FileItemPtr> itemsAtRows(QList<int> rows) const;
    // The items of ascending, disjoint runs of rows; rows out of range give nothing.
    QList<FileItemPtr> itemsInRanges(const QList<ItemRange>& ranges) const;

    // The column identifier of a model column, and back.
    static QString columnId(int column);
    static int columnOfId(const QString& id);

    // The text of a cell, as the cell draws it.
    QString cellText(const FileItem& item, const QString& columnId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A drag of rows carries their items as the clipboard does: URLs with the names as text.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    // Whether the rows are exactly the list's displayed items (the same objects, in order); for tests.
    bool isConsistent() const;

private:
    void applyChange(const FileListChange& change);
    void ensureIndex() const;

    QPointer<States> m_states;
    std::shared_ptr<FileList> m_list;
    QMetaObject::Connection m_connection;
    QList<FileItemPtr> m_items;
    // URL → row, made on demand after the rows changed.
    mutable QHash<QUrl, int> m_indexByURL;
    mutable bool m_indexValid = false;
};
