#pragma once

#include "model/dirs/DirItem.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTreeView>

class States;
class TreeViewController;
class TreeViewDataSource;

// The outline of a window's sidebar: a tree view without header that draws its own rows (rounded
// selection in the theme colour, the menu border, indentation guides) and disclosure chevrons, and
// keeps the keys of its expanded nodes so that expansion survives reloads and can be shared between
// the tabs of a window. Main thread only.
class MyOutlineView : public QTreeView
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

signals:
    // A row was expanded or collapsed by the user or by code.
    void nodeExpanded(const DirItemPtr& node);
    void nodeCollapsed(const DirItemPtr& node);

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onExpanded(const QModelIndex& index);
    void onCollapsed(const QModelIndex& index);
    QColor themeColor() const;

    bool m_isShowingMenu = false;
    bool m_isSyncingExpandedIds = false;
    void store(const QStringList& keys);

    QStringList m_expandedItemIds;
    QSet<QString> m_expandedSet;
};
