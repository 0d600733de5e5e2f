#pragma once

class QWidget;

// Asks before items are deleted permanently: a modal alert with "Cancel" (the default) and "Delete",
// counted in the modal depth. Items in a Trash are deleted without the question. True when the
// deletion may go on. Main thread.
bool confirmPermanentDeletion(QWidget* parent, bool itemsAreInTrash);

// Asks before the Trash is emptied, naming how many items go: "Cancel" (the default) and
// "Empty Trash". True when they may go. Main thread.
bool confirmEmptyTrash(QWidget* parent, int itemCount);
