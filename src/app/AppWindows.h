#pragma once

#include "app/AppRequests.h"

#include <functional>

class QWidget;

// The windows the application opens for requests.

// A new browser window for the target: at the default folder, at a folder or archive, or at the
// folder of the items to select. Main thread.
QWidget* openAppWindow(const WindowTarget& target);

// Runs `done` once the window shows the target's folder (any folder for the default one) with its
// rows listed, with the folder shown; or with `failed` set once the window could not go there.
void whenWindowListed(
    QWidget* window, const WindowTarget& target, std::function<void(const QString& folder, bool failed)> done);

// Runs `done` once the window's rows are on the screen: the first rows of a folder that grows as it
// is read, or the whole listing; also once the window could not go to the target's folder.
void whenWindowShowsRows(QWidget* window, const WindowTarget& target, std::function<void()> done);
