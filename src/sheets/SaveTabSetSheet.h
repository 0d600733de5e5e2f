#pragma once

#include "model/dirs/DirTree.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QLineEdit;
class QMessageBox;
class QPushButton;
class States;
class TabSetStore;

// Asks for a name and stores the window's tabs under it as a tab set. The tabs are gathered when
// the user saves, not when the sheet opens. A set of the same name (ignoring case) is replaced only
// after the user confirms. Closing writes false into the window's `showSaveTabSet`. Main thread.
class SaveTabSetSheet : public QDialog
{
    Q_OBJECT

public:
    // `collectTabs` gives the window's tabs in tab-bar order.
    SaveTabSetSheet(States* global, std::function<QList<TabSpec>()> collectTabs, TabSetStore& store,
        QWidget* parent);

    QLineEdit* nameField() const { return m_name; }
    QPushButton* saveButton() const { return m_save; }
    // The question shown before a set of the same name is replaced; null while none is shown.
    QMessageBox* replaceQuestion() const { return m_question; }

    void save();
    void replaceExisting();

protected:
    void done(int result) override;

private:
    QPointer<States> m_global;
    std::function<QList<TabSpec>()> m_collectTabs;
    TabSetStore* m_store;
    QLineEdit* m_name;
    QPushButton* m_save;
    QPointer<QMessageBox> m_question;
    // The tabs gathered by the save that found a set of the same name, for Replace.
    QList<TabSpec> m_pendingTabs;
};
