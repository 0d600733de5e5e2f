#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <memory>

// Shares a QObject so that it is destroyed on its own thread, whichever thread lets the last
// reference go: its timers and connections belong to that thread. Without an event loop to take the
// deletion (the application has ended), the object is left alone.
template <class T>
std::shared_ptr<T> shareOnOwnThread(T* object)
{
    return std::shared_ptr<T>(object, [](T* owned) {
        if (QThread::currentThread() == owned->thread())
            delete owned;
        else
            QMetaObject::invokeMethod(owned, [owned] { delete owned; }, Qt::QueuedConnection);
    });
}
