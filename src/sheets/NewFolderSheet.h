#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class States;

// Names a new folder: in the window's folder, or in the sidebar node the command came from, or, with
// items to add, in the window's folder with those items moved into it. The sheet only asks; the
// operation creates the folder and closes the sheet by clearing the window's `newFolder`. A name
// that is not one path component (empty, ".", "..", or holding "/") is not accepted, so a folder
// can only be made inside its target. Main thread.
class NewFolderSheet : public QDialog
{
    Q_OBJECT

public:
    NewFolderSheet(States* global, QWidget* parent);

    QLineEdit* nameField() const { return m_name; }
    QPushButton* okButton() const { return m_ok; }
    QLabel* message() const { return m_message; }
    // "The selected items will be moved..." while there are items to add.
    QLabel* moveNote() const { return m_moveNote; }

    // Whether `name` names one item inside a folder.
    static bool isSingleComponent(const QString& name);

    void create();

protected:
    void done(int result) override;

private:
    void update();

    QPointer<States> m_global;
    QLineEdit* m_name;
    QLabel* m_message;
    QLabel* m_moveNote;
    QLabel* m_refusal;
    QPushButton* m_ok;
    bool m_submitted = false;
};
