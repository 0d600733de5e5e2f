#pragma once

#include "views/menus/MenuRegistry.h"

class FileViewHost;
class QAction;
class QMenu;
class QString;
class QWidget;
class ValidatingMenu;

// The context menu of a file view (the table, the list): the registry's menu for the view's affected
// items (the shown folder on empty space), validated by the view. Main thread.
ValidatingMenu* makeFileViewContextMenu(FileViewHost* view, Surface surface);

// The tag row, text tags and ratings of a file view's affected items for the menu bar's File menu.
class TableContextMenu
{
public:
    // The colour-tag buttons and the text tags and ratings of a file view's affected items; a click
    // on a colour closes `menu`.
    static QAction* makeTagRow(FileViewHost* view, QMenu* menu);
    static QMenu* makeTextTagsMenu(FileViewHost* view, const QString& title, QWidget* parent);
};
