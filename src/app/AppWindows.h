#pragma once

#include "app/AppRequests.h"

#include <functional>

class QWidget;

// The windows the application opens for requests.

// A new browser window for the target: at the default folder, at a folder or archive, or at the
// folder of the items to select. Main thread.
QWidget* openAppWindow(const WindowTarget& target);

// Runs `done` once the window is shown with its folder's rows listed.
void whenWindowListed(QWidget* window, std::function<void()> done);
