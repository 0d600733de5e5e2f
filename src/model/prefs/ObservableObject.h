#pragma once

#include <QObject>

// An object whose observers re-read it when it announces a change: the window state, the settings
// store and the menu-bar mirror. Main thread.
class ObservableObject : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Tells the observers that the object changed.
    void sendChange() { emit changed(); }

signals:
    void changed();
};
