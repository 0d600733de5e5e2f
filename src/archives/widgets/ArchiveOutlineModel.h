#pragma once

#include "archives/ArchiveItem.h"

#include <QAbstractItemModel>
#include <QHash>

// The rows of an archive's outline: the items of a tree of `ArchiveItem`s, folders holding their
// children, in the columns Name, Date Modified, Size and Kind. Main thread.
class ArchiveOutlineModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, DateColumn, SizeColumn, KindColumn, ColumnCount };

    using QAbstractItemModel::QAbstractItemModel;

    // Shows another tree (a reset: the outline keeps what it needs by path).
    void setItems(const ArchiveItemList& roots);
    const ArchiveItemList& items() const { return m_roots; }
    MutableArchiveItemPtr itemAt(const QModelIndex& index) const;
    // The row of the item with `path`, or an invalid index.
    QModelIndex indexOfPath(const QString& path) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Place
    {
        const ArchiveItem* parent = nullptr;
        int row = 0;
        MutableArchiveItemPtr item;
    };
    const ArchiveItemList* childrenOf(const QModelIndex& parent) const;
    void enter(const ArchiveItemList& items, const ArchiveItem* parent);

    ArchiveItemList m_roots;
    QHash<const ArchiveItem*, Place> m_places;
    QHash<QString, const ArchiveItem*> m_byPath;
};
