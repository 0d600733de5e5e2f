#pragma once

#include "model/tools/CustomAction.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The sheet in which one custom action is written: its name, its kind, its command with placeholders
// and whether it runs once per selected file. It works on its own copy; `onSave` gets the copy (with
// the identity it came with) when the user saves, and nothing reaches the list before that.
// AppleScript cannot run here: an AppleScript action opens to be read, not saved, and new actions
// are shell commands.
class ActionEditView : public QDialog
{
    Q_OBJECT
public:
    ActionEditView(const CustomAction& action, std::function<void(const CustomAction&)> onSave,
        QWidget* parent = nullptr);

    // The working copy as edited so far.
    const CustomAction& action() const { return m_action; }
    // A name and a command that are more than white space, of an action that can run here.
    bool canSave() const;

private:
    void update();
    void save();

    CustomAction m_action;
    std::function<void(const CustomAction&)> m_onSave;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLineEdit* m_name = nullptr;
    QButtonGroup* m_kinds = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QCheckBox* m_perFile = nullptr;
    QLabel* m_readOnlyNote = nullptr;
    QPushButton* m_save = nullptr;
};
