#pragma once

#include <functional>

class QMenuBar;

// What "Quit" runs: the application's quit with its question while file operations run. Without
// one, Quit ends the event loop.
void setQuitHandler(std::function<void()> quit);
// Quits through the handler set above (the application's quit path), else ends the event loop.
void requestApplicationQuit();

// What the application adds to each browser window's menu bar: "Quit" at the end of the File menu,
// "Source Control" before the Window menu once git is known to run here (looked for off the
// interface thread), and Help at the end. Safe to call again on the same bar.
void completeMenuBar(QMenuBar& bar);
