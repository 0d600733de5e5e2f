#pragma once

#include "model/commands/Responders.h"
#include "model/dirs/DirItem.h"
#include "model/files/FileItem.h"
#include "views/common/TypeSelect.h"
#include "views/menus/ValidatingMenu.h"

#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

enum class FavoritesCommand;
class FileRowModel;
class FileViewController;
struct FileDropPlan;
struct ItemRange;
class QAbstractItemView;
class QKeyEvent;
class QMenu;
class QWidget;
class States;

// What every file view (table, list, grid, gallery) shares: the file-view commands on the view's
// affected items, their validation and the forms their menu items take, and the answers every view
// gives the same way over its rows and selection. A view supplies only what its layout knows: which
// rows are selected, its own rename field, how it selects and the requests it passes to the window.
// Main thread.
class FileView : public FilesViewResponder, public MenuItemTarget
{
public:
    // The items the next command acts on: while a context menu is open what it was opened on,
    // otherwise the selection as last validated.
    QList<FileItemPtr> affectedItems;
    // True while the view's rename field is open.
    bool isEditing = false;
    // Takes the view's input; made with the view.
    FileViewController* inputController = nullptr;

    QWidget* fileViewWidget() const;
    States* states() const;
    // The window's rows the view shows (null before it has them).
    FileRowModel* fileRows() const;
    // The selected items in the order the view shows them.
    QList<FileItemPtr> selectedItems() const;
    // The selected rows as runs in display order.
    virtual QList<ItemRange> selectedRowRanges() const;
    // A context menu of the view is open.
    bool isShowingMenu() const { return m_showingMenu; }
    // Whether the folder itself is the target of the open context menu or of a drag.
    bool isTarget() const { return m_isTarget; }
    // Opens the view's rename field on the item; false when it cannot be renamed in place.
    bool renameInPlace(const FileItemPtr& item);
    // Opens the view's own rename field on the row (without one: the view's current or selected
    // item); false when it cannot be renamed in place.
    virtual bool beginRename(std::optional<int> row = std::nullopt) = 0;
    // Before items are removed: the place the one selected item leaves is selected afterwards.
    void rememberSelectionPosition(qsizetype count);
    void selectAllItems();
    void deselectAllItems();
    // Selects the first item when nothing is selected.
    virtual void selectFirstItem() = 0;
    // One of the three icon-size commands, for the view's own icon size.
    virtual void applyIconSizeCommand(Command command) = 0;
    // Folder sizes are the table's: other views leave them.
    virtual void calculateSizes(const QList<FileItemPtr>& items) { Q_UNUSED(items); }
    // Opens the items as a double click does.
    void requestOpen(const QList<FileItemPtr>& items);
    // The requests a view passes to its window, through its controller.
    void requestNewWindow(const QUrl& folder);
    void requestNewTab(const QUrl& folder);
    void requestEject(const DirItemPtr& volume);
    // Whether the window listens for new windows and tabs.
    bool opensNewWindows() const;
    bool opensNewTabs() const;

    // What the view's controller asks of the view beyond which row lies at a point.
    // The items Return opens: the selection, or the current item without one.
    virtual QList<FileItemPtr> itemsToOpen() const;
    // Shows the outline of a context menu's items while it is open; `onShownFolder`: the menu is the
    // shown folder's.
    void showMenuOutline(bool shown, bool onShownFolder);
    // Shows where a drag would drop (an empty plan: nowhere).
    virtual void showDropTarget(const FileDropPlan& plan) = 0;
    // A drag moved to the point: near an edge a view scrolls on.
    virtual void dragMovedTo(const QPoint& viewportPoint) { Q_UNUSED(viewportPoint); }
    // Grows (a positive step) or shrinks the icons; false where the view's icons have one size.
    virtual bool zoomIcons(int step)
    {
        Q_UNUSED(step);
        return false;
    }
    // The view's own keys (arrows, the table's "="), after the shared ones; true when taken (an
    // event taken and ignored goes on to the window).
    virtual bool handleViewKey(QKeyEvent& event)
    {
        Q_UNUSED(event);
        return false;
    }
    // The view's items in display order, for type-to-select.
    virtual TypeSelectController::Items typeSelectItems() = 0;
    // The widget whose window's Quick Look panel Space brings up.
    virtual QWidget* quickLookOwner() { return fileViewWidget(); }
    // Before a context menu opens: an open rename field commits.
    virtual void endRenameForMenu() { }
    // Whether a slow click at the point (viewport coordinates) on the one selected item renames it:
    // on its name, where the view shows one apart.
    virtual bool slowClickRenamesAt(const QPoint& viewportPoint) const
    {
        Q_UNUSED(viewportPoint);
        return true;
    }
    // Whether a change of the view's size ends an open rename without renaming (live resizing moves
    // the items under the field).
    virtual bool resizeEndsRename() const { return false; }
    // An item is being opened from this view.
    virtual void itemOpening(const FileItemPtr& item) { Q_UNUSED(item); }
    // The view's context menu at a point of its viewport; null where none opens.
    QMenu* makeContextMenu(const QPoint& viewportPoint);

    bool respondsToAction(Command action) const override;
    bool validateAction(Command action) const override;
    void performAction(Command action, const QVariant& argument) override;
    // The favourites item reads "Remove from Favorites" when every affected folder is a favourite.
    std::optional<CommandForm> commandForm(Command action) const override;
    // The commands every file view answers.
    static QList<Command> handledCommands();
    // The context menu's items: the tag row's and check lists' states, Open With's submenu, Actions.
    bool validateMenuItem(QAction* item) override;
    void performMenuItem(Command command, QAction* item) override;

    // The affected items of a context menu opened on `clicked` (none: on empty space): the selection
    // when the item is selected, else that item, else none, with the folder itself the target. False
    // when no menu opens (empty space while search results are shown).
    bool takeMenuItems(const FileItemPtr& clicked, bool clickedIsSelected, bool& folderIsTarget);

    // Ctrl with the forward arrow (Right, Left in a right-to-left layout) puts the selected items on
    // the shelf, each once, and shows the shelf; false for every other key.
    bool shelveSelectionOnKey(const QKeyEvent& event);
    // Puts the items on the shelf, each once, and shows the shelf.
    static void shelveItems(const QList<FileItemPtr>& items);

    // The folder the view shows (empty without one).
    QUrl shownFolderURL() const;
    bool shownFolderIsInTrash() const;
    FavoritesCommand favoritesCommand() const;
    // Puts the items on the clipboard as file URLs (an empty list clears it); a waiting Cut is over.
    static void copyItems(const QList<FileItemPtr>& items);
    // Gives every item the rating `stars` (0 takes it away), undoably in the window of `states`.
    static void rateItems(States* states, const QList<FileItemPtr>& items, int stars);

    // What a command acts on: the affected items as the command starts, and its argument.
    struct CommandCall
    {
        Command command;
        QList<FileItemPtr> items;
        QList<QUrl> urls;
        QVariant argument;
    };

protected:
    // `widget`: the view itself, `states`: its window's.
    FileView(QAbstractItemView& widget, States* states);
    // After the menu outline was shown or hidden: `targetChanged`, whether the folder itself became
    // or stopped being the target.
    virtual void menuOutlineChanged(bool targetChanged) { Q_UNUSED(targetChanged); }
    // Which row a rename asked without one opens on: the current item's before the first selected
    // one, the other way round, or the one selected item alone.
    enum class RenameChoice { currentFirst, selectionFirst, onlySelected };
    std::optional<int> rowToRename(std::optional<int> row, RenameChoice choice) const;
    // Shows the row's cell in `column` and opens the view's own editor there through `edit` (the
    // view's QAbstractItemView::edit, which is protected); false when there is no such cell or none
    // opened.
    bool editRow(std::optional<int> row, int column, const std::function<bool(const QModelIndex&)>& edit);

    QPointer<States> m_states;
    bool m_showingMenu = false;
    bool m_isTarget = false;

private:
    QAbstractItemView& m_widget;
};
