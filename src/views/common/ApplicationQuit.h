#pragma once

#include <functional>

// What "Quit" runs: the application's quit with its question while file operations run. Without
// one, Quit ends the event loop.
void setQuitHandler(std::function<void()> quit);
// Quits through the handler set above (the application's quit path), else ends the event loop.
void requestApplicationQuit();
