#pragma once

#include "model/archives/ArchiveFormat.h"
#include "model/commands/CommandDispatch.h"
#include "model/commands/Responders.h"
#include "model/shelf/ShelfEntry.h"
#include "views/menus/ValidatingMenu.h"
#include "views/quicklook/PreviewPanel.h"
#include "views/shelf/ShelfRowDelegate.h"

#include <QListView>

class ShelfListModel;
class ShelfStore;
class States;
class UndoManager;

// The picture a drag of shelf rows shows: each row's icon and name where the row lies in the list,
// relative to the row under the pointer.
struct ShelfDragPicture
{
    QPixmap pixmap;
    QPoint hotSpot;
};

// The shelf's list. Its commands act on the affected entries: while its context menu is open the
// clicked row (with the selection when it is selected), else the selection.
class ShelfTableView : public QListView,
                       public MenuItemTarget,
                       public ContextMenuResponder,
                       public PreviewPanelController,
                       public PreviewPanelDataSource,
                       public PreviewPanelDelegate
{
    Q_OBJECT

public:
    ShelfTableView(ShelfStore& store, QWidget* parent = nullptr);

    ShelfListModel* shelfModel() const { return m_model; }
    std::vector<ShelfEntryPtr> selectedEntries() const;
    std::vector<ShelfEntryPtr> affectedEntries() const;
    bool isShowingMenu() const { return m_isShowingMenu; }
    // While a context menu is open, its entries are the affected ones.
    void setShowingMenu(bool showing);
    // Whether the row holds an entry the open context menu acts on (it is outlined).
    bool isAffectedRow(int row) const;
    // The undo manager of the window the shelf is in, for removals.
    std::function<UndoManager*()> undoManager;

    void openEntries(const std::vector<ShelfEntryPtr>& entries);
    void copyEntries(const std::vector<ShelfEntryPtr>& entries);
    void cutEntries(const std::vector<ShelfEntryPtr>& entries);
    void removeEntries(const std::vector<ShelfEntryPtr>& entries);
    void copyPaths(const std::vector<ShelfEntryPtr>& entries);
    void batchRename(const std::vector<ShelfEntryPtr>& entries);
    // Compresses the reachable items into a new archive in a folder of its own in the application's
    // working folder; the archive joins the shelf once it is written, and, when items leave after
    // use, the compressed ones leave then. Items on an iOS device are read into a private folder
    // first; they are never mixed with local items in one archive.
    void compressEntries(const std::vector<ShelfEntryPtr>& entries, ArchiveFormat format);
    // The shared Quick Look panel over the shelf's selected items.
    void preview();

    // The context menu for a click at a viewport position: the shelf's commands over a row, else the
    // one item "Hide Shelf". Sets the affected entries. The caller owns the menu.
    QMenu* contextMenuAt(const QPoint& position);
    // "Cut", or "Cut via Trash" when the setting moves cut items to the Trash first.
    static QString cutTitle(const QList<QUrl>& urls);

    // The picture of a drag of these rows with the pointer at `pointer` (viewport coordinates).
    ShelfDragPicture dragPicture(const QList<int>& rows, const QPoint& pointer) const;

    // The context menu's items.
    bool validateMenuItem(QAction* item) override;
    void performMenuItem(Command command, QAction* item) override;
    // The menu bar's commands while the shelf has the focus.
    bool respondsToAction(Command action) const override;
    bool validateAction(Command action) const override;
    void performAction(Command action, const QVariant& argument) override;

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
    // Delete and Backspace are the shelf's own while it has the keyboard, before the window's keys.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // What each command does with the affected entries and its argument.
    static const CommandDispatch<ShelfTableView, const std::vector<ShelfEntryPtr>&, const QVariant&>&
    commandTable();
    // Compresses `items` (the shelved ones, or local copies of them in `copies`, removed once the
    // archive exists) into `archive`; `shelved` leave the shelf then when items leave after use.
    void compressInto(const QList<QUrl>& shelved, const QList<QUrl>& items, const QUrl& archive,
        States* states, const QString& copies);
    void applySettings();
    // The rows of the entries the panel shows, and the row of an item the panel shows.
    std::vector<ShelfEntryPtr> previewEntries() const;
    QModelIndex indexOfShown(const QUrl& item) const;
    ValidatingMenu* makeShelfMenu(const std::vector<ShelfEntryPtr>& entries);

    ShelfStore& m_store;
    ShelfListModel* m_model;
    std::vector<ShelfEntryPtr> m_affected;
    bool m_isShowingMenu = false;
};

// The one-item menu "Hide Shelf", which hides the shelf in every window.
QMenu* makeHideShelfMenu(QWidget* parent);
