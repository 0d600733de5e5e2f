#pragma once

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;
class States;

// Add a New Text Tag: the tag typed here goes to the items the command was given on (the window's
// `affectedItems`), through the tag writer, which also registers the undo step. The text is taken as
// typed: spaces and commas are part of the one tag. Closed either way, the items are forgotten.
// Main thread.
class NewTagSheet : public QDialog
{
    Q_OBJECT

public:
    NewTagSheet(States* global, QWidget* parent);

    QLineEdit* tagField() const { return m_tag; }
    QPushButton* addButton() const { return m_add; }

    void add();

protected:
    void done(int result) override;

private:
    QPointer<States> m_global;
    QLineEdit* m_tag;
    QPushButton* m_add;
};
