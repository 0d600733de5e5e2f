#pragma once

#include "shelf/ShelfEntry.h"

#include <QAbstractListModel>

class ShelfStore;

// The shelf's rows over the store's entries, for the shelf's list. Rows are read on the interface
// thread only. Drags carry the items' URLs; drops bring URLs in at a row, and rows dragged within
// the list move there.
class ShelfListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { EntryStateRole = Qt::UserRole + 1, FolderRole, TemporaryRole };
    static constexpr const char* rowsType = "application/x-arvenzo-shelf-rows";

    explicit ShelfListModel(ShelfStore& store, QObject* parent = nullptr);

    ShelfEntryPtr entryAt(int row) const;
    int rowOf(const ShelfEntryPtr& entry) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
        const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
        const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

private:
    void follow();

    ShelfStore& m_store;
    std::vector<ShelfEntryPtr> m_rows;
};
