#pragma once

#include "model/prefs/SectionSwitches.h"
#include "model/prefs/StoredRecords.h"
#include "settings/SettingsBlocks.h"

#include <QHash>
#include <QList>
#include <QWidget>

class ColorPalette;
class Preferences;
class QVBoxLayout;
class SettingsWindow;
class SidebarRowView;

// The Sidebar tab: one row per sidebar section in the user's order ("treeOrderByType2"), each with a
// handle to drag it to another place, a switch that shows or hides the section in every window, and
// the section's colour. A move is stored as the row passes over another; a drop has the sidebars
// take the new order. Main thread.
class SidebarTab : public QWidget, public ReorderableList
{
    Q_OBJECT

public:
    explicit SidebarTab(SettingsWindow& window, QWidget* parent = nullptr);

    // The rows in the order shown.
    const QList<TreeOrderItem2>& rows() const { return m_rows; }
    // The row of a section id; null when the tab lists no such section.
    SidebarRowView* rowView(const QString& id) const { return m_views.value(id); }
    // The id being dragged; empty when no drag runs.
    const QString& draggedId() const { return m_draggedId; }

    void dragStarted(const QString& id) override;
    // A drag that ended off the rows stores nothing more; the sidebars show the stored order.
    void dragEnded() override;
    // Moves the dragged row to the place of `targetId` and stores the order.
    void dragEnteredRow(const QString& targetId) override;
    // Stores the order; the sidebars take it.
    void droppedOnRow() override;
    // Gives a section its colour: stored at once; the sidebars redraw in it.
    void setSectionColor(const QString& id, int colorIndex);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The stored order as the tab lists it: the sections it knows, in the stored order, then those the
    // stored order lacks, in the default order.
    void reload();
    void storeOrder();
    void showRows();

    Preferences& m_preferences;
    QVBoxLayout* m_rowsLayout;
    QList<TreeOrderItem2> m_rows;
    QHash<QString, SidebarRowView*> m_views;
    QString m_draggedId;
};

QWidget* makeSidebarTab(SettingsWindow& window);

// One row of the Sidebar tab.
class SidebarRowView : public ReorderableRow
{
    Q_OBJECT

public:
    SidebarRowView(SidebarTab& tab, Preferences& preferences, const SectionSwitch& section,
        const TreeOrderItem2& entry, QWidget* parent = nullptr);
    ToggleRow* toggle() const { return m_toggle; }
    ColorPalette* colorPalette() const { return m_palette; }
    void showEntry(const TreeOrderItem2& entry, bool dragged);

private:
    ToggleRow* m_toggle;
    ColorPalette* m_palette;
};
