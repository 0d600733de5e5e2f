#pragma once

#include "model/operations/DropRules.h"
#include "views/pathbar/MyPathCell.h"
#include "views/pathbar/PathComponents.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class FolderMonitor2;
class PathController;
class QMenu;
class States;

// The row of clickable path components of a window's current folder. It draws itself and
// hit-tests the rectangles it drew. A click writes a navigation request into the window's `States`;
// a click on the current folder or on the empty part opens the typed path field; a chevron opens a
// menu of the folder's subfolders. Tab reaches it: the arrows move a focus frame from component to
// component, Return or Space opens the framed one as a click does, Down its chevron's menu. The
// components are made, and folders listed, off the GUI thread. Main thread only.
class MyPathControl : public QWidget
{
    Q_OBJECT

public:
    MyPathControl(States* global, PathController* controller, QWidget* parent = nullptr);
    ~MyPathControl() override;

    // Shows that location; an unchanged location is not rebuilt.
    void updatePath(const std::optional<QUrl>& url);
    const std::optional<QUrl>& builtURL() const { return m_builtURL; }

    MyPathCell& cell() { return m_cell; }
    // The component the keyboard is on (the current folder's once a new path is shown); -1 without
    // components.
    int focusedComponent() const { return m_focusedComponent; }
    const std::optional<QUrl>& targetUrl() const { return m_targetUrl; }
    void setTargetUrl(const std::optional<QUrl>& url) { m_targetUrl = url; }
    bool isRightToLeft() const { return layoutDirection() == Qt::RightToLeft; }

    // Shows the typed path field with the keyboard focus, retrying briefly while the window is not
    // on screen yet.
    void revealTextField(int attempt);

    void highlightOnly(const MyPathComponentCell* cell);
    void unhighlightAll();

    // Lists the folder off the GUI thread, then pops up the menu of its subfolders and archives.
    void showChevronMenu(const QRectF& rect, const QUrl& url);
    void chevronMenuNavigate(const QUrl& url);

    // The menu for a right click at `point` (none on a chevron); filled and shown once the facts about
    // the target have been read off the GUI thread.
    void showContextMenu(const QPoint& point);

    // Lays the row out for the current size (the paint does this too).
    void layoutRow();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The actions of the context menu.
    void goTo();
    void openNewWin();
    void openNewTab();
    void copyPath();
    void terminal();
    void moveToTop();
    void moveToBottom();
    void pathString();
    void hidePathBar();
    // Pastes the clipboard's files into the target folder (moving what a Cut marked); Move Item Here
    // moves them all.
    void paste();
    void moveItemHere();
    void pasteAsSymlinks();
    void pasteAsAliases();
    // Makes the target folder a favourite, or removes the favourites that lead to it.
    void addToFavorites();
    void removeFromFavorites();

    // The action a drop of the dragged items at `point` carries out (copy or move into the folder of
    // the component there); none between or beyond the components, onto a dragged folder itself or
    // one inside it, or when the source allows neither.
    std::optional<Qt::DropAction> dropActionAt(
        const QPointF& point, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers);

signals:
    // A new build of the row was installed.
    void componentsInstalled();
    // The last component's subfolder test answered.
    void subfolderTestAnswered();
    void chevronMenuShown(QMenu* menu);
    void contextMenuShown(QMenu* menu);
    // The window shell opens these.
    void openInNewWindowRequested(const QUrl& url);
    void openInNewTabRequested(const std::optional<QUrl>& url);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct MenuFacts;
    void installComponents(const QList<PathComp>& comps);
    // Asks whether the last component's folder has subfolders; `fresh` hides nothing meanwhile
    // (a change inside the folder), otherwise the chevron shows until the answer comes.
    void refreshHasSubDirs();
    // Takes the answer of the window's own read of the last component's folder, begun after it was
    // watched; true as well while that read runs (its end answers).
    bool takeListedAnswer();
    void watchLastFolder();
    void resetPress();
    void navigateTo(const QUrl& url, bool compareWithCurrent);
    QMenu* buildContextMenu(const MenuFacts& facts);
    void popUp(QMenu* menu, const QPoint& at);
    PathDrawStyle drawStyle() const;
    // Opens the component as a left click on it does.
    void activateComponent(const MyPathComponentCell& cell);
    QFont componentFont() const;

    QPointer<States> m_global;
    QPointer<PathController> m_controller;
    MyPathCell m_cell;
    std::optional<QUrl> m_targetUrl;
    bool m_targetIsChevron = false;
    bool m_targetIsEmptySpace = false;
    int m_focusedComponent = -1;
    std::optional<QUrl> m_builtURL;
    bool m_isRevealingTextField = false;
    // Each build, subfolder test and menu listing carries a number; a newer one drops older answers.
    quint64 m_buildGeneration = 0;
    quint64 m_menuGeneration = 0;
    QPointer<QMenu> m_openMenu;
    // The dragged items of the drag over the control, read once when it entered.
    std::vector<SidebarDraggedItem> m_draggedItems;
    // Watches the last component's folder, so that its chevron follows subfolders made or removed.
    FolderMonitor2* m_lastFolderMonitor;
    // The window's folder reads begun before the last folder was watched or last changed.
    quint64 m_watchedFromRead = 0;
    quint64 m_subDirTestGeneration = 0;
    bool m_awaitsListing = false;
};
