#pragma once

#include <functional>

class QMenuBar;

// What the application adds to each browser window's menu bar: "Quit" at the end of the File menu
// and Help. Safe to call again on the same bar.
void completeMenuBar(QMenuBar& bar, const std::function<void()>& quit);
