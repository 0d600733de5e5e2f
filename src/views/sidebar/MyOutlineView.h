#pragma once

#include "model/dirs/DirItem.h"
#include "model/operations/DropRules.h"
#include "model/commands/CommandDispatch.h"
#include "views/menus/MenuRegistry.h"
#include "views/menus/ValidatingMenu.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTreeView>

#include <optional>
#include <vector>

class QAbstractButton;
class QAction;
class QMimeData;
class QMenu;
class SidebarMenu;
class States;
class TreeViewController;
class TreeViewDataSource;
struct SidebarValidationFacts;

// The outline of a window's sidebar: a tree view without header that draws its own rows (rounded
// selection in the theme colour, the menu border, indentation guides) and disclosure chevrons, and
// keeps the keys of its expanded nodes so that expansion survives reloads and can be shared between
// the tabs of a window. Main thread only.
class MyOutlineView : public QTreeView, public MenuItemTarget
{
    Q_OBJECT

public:
    explicit MyOutlineView(QWidget* parent = nullptr);
    ~MyOutlineView() override;

    QPointer<States> global;
    TreeViewController* controller = nullptr;
    bool isEditing = false;
    bool isUpdating = false;
    bool arrowPressed = false;
    // The node the context menu and the sidebar's actions act on.
    DirItemPtr affectedItem;

    bool isShowingMenu() const { return m_isShowingMenu; }
    void setIsShowingMenu(bool value);

    // Keys (prefix followed by path) of the expanded nodes, in the order they were expanded.
    const QStringList& expandedItemIds() const { return m_expandedItemIds; }
    const QSet<QString>& expandedItemIdSet() const { return m_expandedSet; }
    // Stores the keys; with the setting "shareTreeState" the other sidebars of this window take them.
    void setExpandedItemIds(const QStringList& keys);
    // Takes the expanded keys of another sidebar of the same window when this one has none.
    void inheritExpandedItemIds();
    // Collapses expanded rows whose keys are not listed and expands the listed nodes that exist.
    void reloadPreservingExpansion();
    // Keeps the vertical position inside the scrollable range (after a collapse).
    void clampScrollPosition();

    TreeViewDataSource* dataSource() const;
    DirItemPtr nodeAt(const QModelIndex& index) const;
    // Lays the rows out again on the next turn (a disclosure changed without a row change).
    void scheduleLayout() { scheduleDelayedItemsLayout(); }

    void drawRow(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Keys.
    // Opens or closes the n-th visible section header (1 for the first).
    void toggleSectionByNumber(int n);
    // Selects the next (or previous) top-level row that can be selected, or the first (or last)
    // selectable child of a section header in its way.
    void jumpToSection(bool up);

    // Menus.
    // The menu for a secondary click at a viewport position: the section menu on empty space, none on
    // a section header, else the node's context menu. Sets `affectedItem`. The caller owns the menu.
    QMenu* menuForPosition(const QPoint& position);
    QMenu* makeSectionMenu();
    // The facts of the affected node for the registry's menu.
    MenuContext menuContextForAffectedItem();
    // Whether a menu item (its command in the "action" property, or a holder's tag in "tag") is
    // enabled now; keeps `affectedItem` in step with the selection while no menu is open.
    bool validateUserInterfaceItem(QAction* item);
    // The context menu's items go to this sidebar rather than along the responder chain.
    bool validateMenuItem(QAction* item) override { return validateUserInterfaceItem(item); }
    void performMenuItem(Command command, QAction* item) override;
    // Whether a command of the menu bar is enabled for the selected node (or the node a context menu
    // is open on); keeps `affectedItem` in step like the menu validation.
    bool validateCommand(Command action);
    // Whether a favourite leads to the affected node's folder, or the node is one (from the last
    // reading of the favourites folder).
    bool affectedNodeIsFavorite() const;
    // Runs a sidebar command; `sender` is the menu item when a menu sent it.
    void performAction(Command action, QAction* sender = nullptr);
    // Whether the sidebar carries the command out, and the commands it does.
    static bool handlesCommand(Command action);
    static QList<Command> handledCommands();
    // What a drag of the node carries: its file URL, or for a device folder the device item, which
    // another program receives as a local copy of the folder; the caller owns the data.
    static QMimeData* dragData(const DirItem& node);

signals:
    // A row was expanded or collapsed by the user or by code.
    void nodeExpanded(const DirItemPtr& node);
    void nodeCollapsed(const DirItemPtr& node);
    // The keyboard focus should go to the window's file view, which then selects its first item.
    void fileViewFocusRequested();
    // The node's folder should open in a new window or in a new tab of this window.
    void openInNewWindowRequested(const DirItemPtr& node);
    void openInNewTabRequested(const DirItemPtr& node);
    // A folder should go on the shelf (and the shelf show).
    void shelfAddRequested(const QUrl& url);

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // A click that chose a folder hands the keyboard to the file list, so the Edit menu acts on it.
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The node an action works on: the affected one, or else (with `orSelected`) the selected row's.
    DirItemPtr actionNode(bool orSelected) const;
    QModelIndex selectedRow() const;
    SidebarValidationFacts validationFacts() const;
    void shelveSelection();
    void focusFileView();
    void toggleSection(const QString& id);
    void revealOriginal(const DirItemPtr& node);
    void startRename();
    void copyNode(const DirItemPtr& node);
    // Moves the node's folder (a link node: the link) to the Trash through the file operations.
    // Compresses the node beside itself, in the remembered format.
    void compressNode(const DirItemPtr& node);
    void trashNode(const DirItemPtr& node);
    // Pastes the clipboard's files into the node's folder: cut items move (those a Cut put in the
    // Trash under their old names), the rest are copied; `moveAll` moves them all.
    void pasteInto(const DirItemPtr& node, bool moveAll);
    // Links to the clipboard's files in the node's folder.
    void pasteLinksInto(const DirItemPtr& node, bool aliases);
    // Cut and Delete Immediately of the node's own item, after the same checks as the menu.
    void cutNode(const DirItemPtr& node);
    void deleteNode(const DirItemPtr& node);
    // Asks with the count, then deletes for good what the Trash held when it asked.
    void emptyTrash();
    void putBackNode(const DirItemPtr& node);
    void changeShare(Command action, const DirItemPtr& node);
    static const CommandDispatch<MyOutlineView, Command, QAction*>& commandTable();
    // Carries out a command on a node.
    void performOnNode(Command action, const DirItemPtr& node, QAction* sender);
    QMenu* makeContextMenu();
    void toggleTag(QAbstractButton* button);
    // Where a drop at a viewport position lands and what it does.
    struct DropPlace;
    DropPlace dropPlaceAt(const QPoint& position, const QMimeData* data, Qt::KeyboardModifiers modifiers,
        Qt::DropActions allowed) const;
    void setDropTarget(const QModelIndex& index);
    // The action a drop at the place carries out; none when this sidebar does not carry it out.
    std::optional<Qt::DropAction> carriedOutAction(const DropPlace& place) const;
    // Copies or moves the dragged items into the place's folder (into the Trash on the Trash's node).
    bool dropIntoFolder(const DropPlace& place);
    // Entries dragged out of an archive onto the Trash's node (they leave their archive when the drag
    // ends) or onto a writable archive (received into it): the action, carried out when `drop`; none
    // for other rows, which take the entries' copies as files.
    std::optional<Qt::DropAction> archiveEntriesDrop(const QDropEvent* event, bool drop);

    void onExpanded(const QModelIndex& index);
    void onCollapsed(const QModelIndex& index);
    QColor themeColor() const;

    bool m_isShowingMenu = false;
    bool m_isSyncingExpandedIds = false;
    void store(const QStringList& keys);

    // The dragged items of the drag in progress, read once when it entered (entries of an archive
    // once they are over a folder that takes their copies).
    std::vector<SidebarDraggedItem> m_draggedItems;
    QPersistentModelIndex m_dropTarget;

    QStringList m_expandedItemIds;
    QSet<QString> m_expandedSet;
};
