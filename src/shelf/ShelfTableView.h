#pragma once

#include "shelf/ShelfEntry.h"

#include <QListView>
#include <QStyledItemDelegate>

class ShelfListModel;
class ShelfStore;
class UndoManager;

// One shelf row: the item's icon, its name, and below it its folder or what became of it.
class ShelfRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The second line of a row: the folder, or the state when the item is not where it can be used.
    static QString detailText(const QModelIndex& index);
};

// The shelf's list. Its commands act on the affected entries: the clicked row with the selection
// when it is selected, else the clicked row alone, else the selection.
class ShelfTableView : public QListView
{
    Q_OBJECT

public:
    ShelfTableView(ShelfStore& store, QWidget* parent = nullptr);

    ShelfListModel* shelfModel() const { return m_model; }
    std::vector<ShelfEntryPtr> affectedEntries() const;
    // The undo manager of the window the shelf is in, for removals.
    std::function<UndoManager*()> undoManager;

    void openEntries(const std::vector<ShelfEntryPtr>& entries);
    void revealEntries(const std::vector<ShelfEntryPtr>& entries);
    void copyEntries(const std::vector<ShelfEntryPtr>& entries);
    void removeEntries(const std::vector<ShelfEntryPtr>& entries);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    ShelfStore& m_store;
    ShelfListModel* m_model;
    int m_clickedRow = -1;
};
