#pragma once

#include "views/menus/ValidatingMenu.h"

#include <QList>
#include <QPair>
#include <QPointer>

#include <memory>

class FileItem;
using FileItemPtr = std::shared_ptr<FileItem>;
class FileViewHost;

// The context menu of a file view (the table, the list): the file-view commands for the items it was
// opened on (or for the shown folder on empty space), each validated by the view before the menu shows. Items
// that have an alternate trade places with it while Alt is held. Main thread.
class TableContextMenu : public ValidatingMenu
{
    Q_OBJECT

public:
    // Menu-item tags that the file views recognise whatever their action.
    enum Tag { OpenWithTag = 2, ActionsTag = 8 };

    explicit TableContextMenu(FileViewHost* view);

    // The visible command items' actions, in order, with "-" for separators; for tests and menus.
    QStringList shownCommands() const;
    // Shows the alternates (Alt held) or the primary items.
    void showAlternates(bool shown);

    // The colour-tag buttons and the text tags and ratings of a file view's affected items, for this
    // menu and the menu bar's File menu; a click on a colour closes `menu`.
    static QAction* makeTagRow(FileViewHost* view, QMenu* menu);
    static QMenu* makeTextTagsMenu(FileViewHost* view, const QString& title, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void build();

    // The view the menu belongs to (its parent).
    FileViewHost* m_table;
    QList<QPair<QPointer<QAction>, QPointer<QAction>>> m_alternates;
};
