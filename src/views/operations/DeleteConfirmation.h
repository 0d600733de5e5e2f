#pragma once

#include <QStringList>

class QWidget;
class States;

// Asks before items are deleted permanently: a modal alert with "Cancel" (the default) and "Delete",
// counted in the modal depth, naming the item when there is one ("Delete “report.pdf” permanently?")
// and counting them otherwise. Items in a Trash are deleted without the question. True when the
// deletion may go on. Main thread.
bool confirmPermanentDeletion(QWidget* parent, bool itemsAreInTrash, const QStringList& names);

// Asks before the Trash is emptied, naming how many items go: "Cancel" (the default) and
// "Empty Trash". True when they may go. Main thread.
bool confirmEmptyTrash(QWidget* parent, int itemCount);

// Empties every Trash folder, each once: lists them off the interface thread (a Trash on a volume that
// does not answer is passed over), asks with the count, then deletes what it counted (each item with
// its ".trashinfo" record). An empty Trash asks nothing. Main thread.
void emptyTrashAfterAsking(QWidget* parent, States* states);
