#pragma once

#include "model/dirs/DirTree.h"

#include <QList>

class QObject;

// What a window gives the tabs it holds, so that a tab reaches its sibling tabs without knowing the
// window's type: their descriptions, as a tab set saves them, and the tabs themselves, each of which
// counts as a window of its own when the application decides whether to quit. Main thread only.
class TabWindow
{
public:
    virtual ~TabWindow() = default;

    // Every tab of the window, in order, as a tab set saves them.
    virtual QList<TabSpec> tabSpecs() const = 0;
    // Every tab of the window, in order.
    virtual QList<QObject*> tabObjects() const = 0;
};
