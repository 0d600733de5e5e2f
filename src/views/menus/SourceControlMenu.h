#pragma once

#include <QAction>
#include <QList>
#include <QPointer>

#include <functional>

class QMenu;
class States;

// A menu item that runs a closure when chosen (its own target).
class ClosureMenuItem : public QAction
{
    Q_OBJECT

public:
    ClosureMenuItem(const QString& title, std::function<void()> handler, QObject* parent = nullptr);

    void fire();

private:
    std::function<void()> m_handler;
};

// What the git items read of a window: whether its folder lies in a work tree, and what can be done.
struct SourceControlFacts
{
    bool repo = false;
    bool selection = false;
    bool unstaged = false;
    bool staged = false;
    bool remote = false;

    static SourceControlFacts of(const States* states);
};

// One git item: it raises one request on the window's state, which runs git.
struct SourceControlRow
{
    const char* title;
    const char* symbol;
    bool (*enabled)(const SourceControlFacts&);
    void (States::*raise)(bool);
    // Raised on a later turn of the event loop, after the menu has closed (the items that ask first).
    bool later;
    // A separator follows it in the menus.
    bool separatorAfter;
};

// The eight items, in menu order.
const QList<SourceControlRow>& sourceControlRows();

// The item of `row` for the window of `states`, held weakly: chosen after the window closed, it does
// nothing. Disabled while its condition does not hold.
ClosureMenuItem* makeSourceControlItem(
    const SourceControlRow& row, const QPointer<States>& states, QObject* parent);

// Fills `menu` anew with the items for `states` (none: every item disabled). Main thread.
void fillSourceControlMenu(QMenu& menu, States* states);
