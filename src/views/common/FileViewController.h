#pragma once

#include "model/dirs/DirItem.h"
#include "model/files/FileItem.h"
#include "views/common/TypeSelect.h"
#include "views/menus/MenuRegistry.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class FileView;
class QAbstractItemModel;
class QAbstractItemView;
class QContextMenuEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;
class States;

// Takes the input every file view shares, so that a view only lays out and paints: the keys (the
// shelf, Return, Space for Quick Look, Escape, zoom, type-to-select), left presses and double clicks,
// drags and drops, and context menus. It asks its view only which row lies at a point (`indexAt`)
// and hands the view's own keys to `FileView::handleViewKey`. It opens items and keeps the
// selection's place after removals for its view. Main thread.
class FileViewController : public QObject
{
    Q_OBJECT

public:
    // Watches `view` and its viewport; `host` is the same view as a file view.
    FileViewController(QAbstractItemView* view, FileView* host, Surface menuSurface);

    // Opens items as a double click does: the first folder in this window, every later one in a
    // window of its own; documents with their applications.
    void openItems(const QList<FileItemPtr>& items);

    // The view's context menu for the point (viewport coordinates); null where no menu opens.
    QMenu* makeContextMenu(const QPoint& viewportPoint);
    // The context menu of the selection, as on a selected item (the folder's without a selection),
    // for a view that shows the selection elsewhere too (the gallery's large preview).
    QMenu* makeSelectionContextMenu();
    // Opens that menu at a point of the screen.
    void showSelectionContextMenu(const QPoint& globalPoint);

    // Closes the view's open rename field without renaming.
    void cancelRename();

    // A drag of the view's selected items with their picture, offering what `dragActions` leaves of
    // `supported`.
    void startDrag(Qt::DropActions supported);
    // Search results are copied or linked, never moved out of their folders.
    Qt::DropActions dragActions(Qt::DropActions supported) const;

    // Before `count` items are removed: when one item is selected, the row that takes its place is
    // selected once they are gone.
    void rememberSelectionPosition(qsizetype count);

    // Selects the item whose name starts with what is typed (also what the view's keyboard search
    // types); false for keys that type nothing.
    bool typeSelect(QKeyEvent& event);

    // Left presses so far and whether the last one was on an item: an edit ended by a click on
    // another item leaves that item selected instead of the renamed one.
    int leftPressCount() const { return m_leftPressCount; }
    bool lastLeftPressHitItem() const { return m_lastLeftPressHitItem; }
    // For a rename field's commit, asked when the rename is done: whether the renamed item is to be
    // selected, not when a left press on an item came meanwhile (that item keeps the selection). The
    // press reaches the view only after the field lost the focus, hence the later answer.
    static std::function<bool()> renamedItemStaysSelected(FileView* view);

    // A slow click on the one selected item waits to open its rename field.
    bool isRenamePending() const { return m_slowClickTimer.isActive(); }

    // Whether the window listens for new windows and tabs.
    bool opensNewWindows() const;
    bool opensNewTabs() const;

signals:
    // Items are about to open from this view.
    void openingItems(const QList<FileItemPtr>& items);
    // A folder to show in a new window or tab of this window.
    void openInNewWindowRequested(const QUrl& folder);
    void openInNewTabRequested(const QUrl& folder);
    // A volume shown as an item is to be ejected, as the sidebar ejects it.
    void ejectVolumeRequested(const DirItemPtr& volume);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyPressed(QKeyEvent& event);
    // A left press and its release: a click on a selected item of several selects it alone, a slow
    // click on the one selected item renames it once the pointer rests.
    void leftPressed(const QMouseEvent& press, const QModelIndex& index);
    void leftReleased(const QMouseEvent& release);
    void pointerMoved(const QMouseEvent& move);
    void startSlowClickRename(const QModelIndex& index, const QPoint& point);
    void cancelSlowClickRename();
    void slowClickElapsed();
    // A Shift press on an item: the items from the anchor to it, in display order (a rectangle of a
    // grid or of columns would take items the user did not pick); with Ctrl added to the selection.
    void selectRangeTo(const QModelIndex& index, bool adding);
    void contextMenuRequested(const QPoint& viewportPoint, const QPoint& globalPoint);
    QMenu* makeMenuOn(const FileItemPtr& clicked, bool clickedIsSelected);
    void execMenu(QMenu* menu, const QPoint& globalPoint);
    void dragged(QDragMoveEvent& event, bool entering);
    void dropped(QDropEvent& event);
    FileItemPtr itemAt(const QPoint& viewportPoint) const;
    void openItem(const FileItemPtr& item, const std::shared_ptr<bool>& navigated);
    void openFolder(
        const FileItemPtr& item, const QString& path, bool replace, const std::shared_ptr<bool>& navigated);
    // A view with the keyboard shows where it is: without a current item, its first item becomes
    // current (not selected).
    void showCurrentItem();
    void watchRows();
    void selectionPositionLater();
    void applySelectionPosition();
    States* states() const;

    QAbstractItemView* m_view;
    FileView* m_host;
    QObject* m_viewport;
    Surface m_menuSurface;
    bool m_menuTarget = false;
    TypeSelectController m_typeSelect;
    int m_leftPressCount = 0;
    bool m_lastLeftPressHitItem = false;
    // Where a Shift press's range starts: the item of the last press without Shift.
    QPersistentModelIndex m_rangeAnchor;
    // The press of a click in progress: its item, where it was, whether the item was selected and
    // how many were.
    struct Click
    {
        QPersistentModelIndex index;
        QPoint point;
        bool wasSelected = false;
        qsizetype selectedCount = 0;
    };
    std::optional<Click> m_click;
    QTimer m_slowClickTimer;
    QPersistentModelIndex m_slowClickIndex;
    QPoint m_slowClickPoint;
    bool m_trackedBefore = false;
    std::optional<int> m_selectNextTo;
    QUrl m_selectNextToFolder;
    QPointer<QAbstractItemModel> m_watchedRows;
    bool m_currentAfterReset = false;
};
