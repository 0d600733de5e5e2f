#pragma once

#include <QList>
#include <QObject>

// The rule that quits instead of closing the last windows when they are to come back at the next
// start: with "autoQuit", "restoreLastWindow" and the stored default "NSQuitAlwaysKeepsWindows" on,
// closing every open titled window quits the application and leaves the windows to be restored.
// A browser window stands for its tabs (each tab is a window of its tab group); any other titled
// window for itself. Main thread.

// The open titled windows in window order, a browser window replaced by its tabs in tab order:
// top-level windows that are shown or minimized and have a title bar; panels (tool windows), sheets
// (dialogs over another window), popups and frameless windows do not count.
QList<QObject*> openTitledWindows();

// Answers true when the caller is to go on closing `closing`; false after asking the application to
// quit instead (the windows stay).
bool quitInsteadOfClosing(const QList<QObject*>& closing);

// Set while the application quits: windows that close then keep their tabs for the next start.
bool& applicationQuitInProgress();
