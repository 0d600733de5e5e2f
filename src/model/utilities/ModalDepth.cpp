/*
 * Keeps one process-wide count of modal runs: each ModalDepthScope raises and lowers it under the
 * same lock that currentModalDepth takes to read it.
 */
#include "model/utilities/ModalDepth.h"

std::mutex& modalDepthLock()
{
    static std::mutex lock;
    return lock;
}

qint64& modalDepthCounter()
{
    static qint64 counter = 0;
    return counter;
}

ModalDepthScope::ModalDepthScope()
{
    std::lock_guard lock(modalDepthLock());
    ++modalDepthCounter();
}

ModalDepthScope::~ModalDepthScope()
{
    std::lock_guard lock(modalDepthLock());
    if (modalDepthCounter() > 0)
        --modalDepthCounter();
}

qint64 currentModalDepth()
{
    std::lock_guard lock(modalDepthLock());
    return modalDepthCounter();
}
