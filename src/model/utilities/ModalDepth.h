#pragma once

#include <QtGlobal>

#include <mutex>

// The modal alerts running now, counted process-wide, so that the hang reporter can tell a user
// reading an alert from a hung interface.

// Guards `modalDepthCounter` (and the count of open menus of the hang reporter).
std::mutex& modalDepthLock();
// Read and changed only under `modalDepthLock`.
qint64& modalDepthCounter();

// Counts one modal run for its lifetime: raises the count when made, lowers it (never below 0)
// when it goes. Any thread.
class ModalDepthScope
{
public:
    ModalDepthScope();
    ~ModalDepthScope();
    ModalDepthScope(const ModalDepthScope&) = delete;
    ModalDepthScope& operator=(const ModalDepthScope&) = delete;
};

// The count now, read under the lock. Any thread.
qint64 currentModalDepth();
