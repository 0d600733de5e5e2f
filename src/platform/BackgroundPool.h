#pragma once

class QThreadPool;

// The pool for our own work off the GUI thread that may run long (sorting, reading icon themes,
// loading plugins, asking volumes). Qt's painting splits large fills and image conversions among the
// threads of the global pool and waits for them on the GUI thread: work of ours queued there held
// up the window's paint.
QThreadPool& backgroundPool();
