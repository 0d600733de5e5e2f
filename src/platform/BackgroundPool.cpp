#include "platform/BackgroundPool.h"

#include <QThreadPool>

QThreadPool& backgroundPool()
{
    static QThreadPool pool;
    return pool;
}
