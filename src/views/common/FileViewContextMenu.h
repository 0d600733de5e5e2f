#pragma once

#include "views/menus/MenuRegistry.h"

class FileView;
class QAction;
class ValidatingMenu;

// The context menu of a file view (the table, the list): the registry's menu for the view's affected
// items (the shown folder on empty space), validated by the view. Main thread.
ValidatingMenu* makeFileViewContextMenu(FileView* view, Surface surface);
