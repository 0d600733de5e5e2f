#pragma once

#include "shelf/ShelfEntry.h"
#include "views/quicklook/PreviewPanel.h"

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
class ShelfTableView : public QListView,
                       public PreviewPanelController,
                       public PreviewPanelDataSource,
                       public PreviewPanelDelegate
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
    void copyPaths(const std::vector<ShelfEntryPtr>& entries);
    void batchRename(const std::vector<ShelfEntryPtr>& entries);
    // The shared Quick Look panel over the shelf's selected items.
    void preview();

    // Quick Look: the selected entries that can be reached, device files through local copies.
    bool acceptsPreviewPanelControl(PreviewPanel* panel) override;
    void beginPreviewPanelControl(PreviewPanel* panel) override;
    void endPreviewPanelControl(PreviewPanel* panel) override;
    int numberOfPreviewItems(PreviewPanel* panel) const override;
    QUrl previewItemAt(PreviewPanel* panel, int index) const override;
    QRect sourceFrameOnScreen(PreviewPanel* panel, const QUrl& item) override;
    QPixmap transitionImage(PreviewPanel* panel, const QUrl& item) override;
    bool handleEvent(PreviewPanel* panel, QKeyEvent* event) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    ShelfStore& m_store;
    ShelfListModel* m_model;
    // The rows of the entries the panel shows, and the row of an item the panel shows.
    std::vector<ShelfEntryPtr> previewEntries() const;
    QModelIndex indexOfShown(const QUrl& item) const;

    int m_clickedRow = -1;
};
