#pragma once

#include <QStringList>

#include <functional>

class QWidget;

// Asks before the changes of `names` are discarded: a window-modal warning that lists the items, with
// "Cancel" as the default; `proceed` runs when the user chooses "Discard Changes". Returns at once.
// Main thread.
void confirmGitDiscard(QWidget* parent, const QStringList& names, std::function<void()> proceed);
