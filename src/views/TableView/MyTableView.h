#pragma once

#include "model/prefs/ColumnSettings.h"

#include <QPointer>
#include <QTableView>

class States;

// The table of a folder: rows of fixed height, movable, hideable and resizable columns whose layout
// is stored with the folder's view options, and the keys that open items. Main thread.
class MyTableView : public QTableView
{
    Q_OBJECT

public:
    explicit MyTableView(States* states, QWidget* parent = nullptr);

    // The stored layout: widths (40 points or less become 100), visibility (the Containing Folder
    // column follows the search state instead) and order; identifiers the table does not have and
    // repeated orders are skipped.
    void applyColumnSettings(const ColumnSettingsMap& settings);
    // The present layout, one entry per column.
    ColumnSettingsMap columnSettings() const;
    bool isApplyingColumnSettings() const { return m_applying; }
    void setApplyingColumnSettings(bool value) { m_applying = value; }

    // Row height from the settings: the icon size and the font size, plus the row gap.
    void updateRowHeight();

signals:
    // Open the item of a row (a double click, or Return on the current row).
    void openRequested(int row);
    // The user moved, resized, showed or hid a column.
    void columnLayoutChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<States> m_states;
    bool m_applying = false;
};
