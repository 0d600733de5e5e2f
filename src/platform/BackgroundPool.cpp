#include "platform/BackgroundPool.h"

#include <QCoreApplication>
#include <QThreadPool>

QThreadPool& backgroundPool()
{
    // Made once and never destroyed: its work uses other objects of the process that last only until
    // the process ends. It is waited for as the application object goes, as Qt waits for its global
    // pool, while those objects still exist.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        qAddPostRoutine([] { backgroundPool().waitForDone(); });
        return made;
    }();
    return *pool;
}
