#pragma once

#include "views/common/ApplicationQuit.h"

class QMenuBar;

// What the application adds to each browser window's menu bar: "Quit" at the end of the File menu,
// "Source Control" before the Window menu once git is known to run here (looked for off the
// interface thread), and Help at the end. Safe to call again on the same bar.
void completeMenuBar(QMenuBar& bar);
