#pragma once

#include "settings/MenuOrderEdits.h"
#include "settings/SettingsBlocks.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class SettingsWindow;
class MenuOrderRowView;

// The Context Menu tab: one row per entry of the context menus in the user's order. A row is dragged
// by its handle to a new place (stored when dropped), switched on or off, made the Alt alternate of
// the row above, its picture switched on or off; user separators are added and removed, and the
// default order can be restored. What it stores is what every context menu reads when it opens.
class ContextMenuTab : public QWidget, public ReorderableList
{
    Q_OBJECT

public:
    explicit ContextMenuTab(SettingsWindow& window, QWidget* parent = nullptr);

    MenuOrderEdits& edits() { return m_edits; }
    // The row of an id; null when the list has none.
    MenuOrderRowView* rowView(const QString& id) const { return m_views.value(id); }
    // The id being dragged; empty when no drag runs.
    const QString& draggedId() const { return m_draggedId; }

    // Shows the rows as they stand (order, flags, enabled controls).
    void showRows();
    // A drag of the row `id` started / the drag ended, dropped or not.
    void dragStarted(const QString& id) override;
    void dragEnded() override;
    // The dragged row entered the row `targetId`; a drop on a row stores the order.
    void dragEnteredRow(const QString& targetId) override;
    void droppedOnRow() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsWindow& m_window;
    MenuOrderEdits m_edits;
    QVBoxLayout* m_rowsLayout;
    QHash<QString, MenuOrderRowView*> m_views;
    QString m_draggedId;
};

QWidget* makeContextMenuTab(SettingsWindow& window);

// One row of the order editor. Main thread.
class MenuOrderRowView : public ReorderableRow
{
    Q_OBJECT

public:
    MenuOrderRowView(ContextMenuTab& tab, const QString& id, QWidget* parent = nullptr);
    // The entry never makes an item on this desktop, so the list does not show it.
    bool neverShown() const { return m_neverShown; }
    void showState(const MenuOrderItem& row, bool canBeAlternate, bool dragged);

    class QCheckBox* visibleToggle() const { return m_visible; }
    class QCheckBox* alternateBox() const { return m_alternate; }
    class QToolButton* removeButton() const { return m_remove; }
    class QToolButton* imageButton() const { return m_image; }

private:
    ContextMenuTab& m_tab;
    QCheckBox* m_visible;
    QCheckBox* m_alternate = nullptr;
    QToolButton* m_remove = nullptr;
    QToolButton* m_image = nullptr;
    bool m_neverShown = false;
};
