#pragma once

#include "sheets/TabSetStore.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class States;

// One saved set in the manage sheet: its name to edit, its tab count and a delete button. An edited
// name is applied when the row goes away (normally when the sheet closes); a name the store refuses
// shows the stored name again.
class ManageTabSetRow : public QWidget
{
    Q_OBJECT

public:
    ManageTabSetRow(const TabSet& set, TabSetStore& store, QWidget* parent);

    const TabSet& set() const { return m_set; }
    // The set as the store now holds it; the field keeps what the user typed.
    void setSet(const TabSet& set);
    QLineEdit* nameField() const { return m_name; }
    QToolButton* deleteButton() const { return m_delete; }
    QLabel* countLabel() const { return m_count; }

    void commitRename();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeCount();

    TabSet m_set;
    TabSetStore* m_store;
    QLineEdit* m_name;
    QWidget* m_countBadge;
    QLabel* m_count;
    QToolButton* m_delete;
};

// Lists the saved tab sets to rename and delete them. A delete takes effect at once; renames when
// the sheet closes (Done). Closing writes false into the window's `showManageTabSets`. Main thread.
class ManageTabSetsSheet : public QDialog
{
    Q_OBJECT

public:
    ManageTabSetsSheet(States* global, TabSetStore& store, QWidget* parent);

    // The rows in the store's order.
    QList<ManageTabSetRow*> rows() const { return m_rows; }
    // "No saved tab sets.", shown in the list's place while there are none.
    QLabel* emptyText() const { return m_empty; }

protected:
    void done(int result) override;

private:
    void rebuildRows();
    void removeRow(ManageTabSetRow* row);

    QPointer<States> m_global;
    TabSetStore* m_store;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QList<ManageTabSetRow*> m_rows;
    bool m_closing = false;
};
