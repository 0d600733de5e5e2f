#pragma once

class QWidget;

// Asks before items are deleted permanently: a modal alert with "Cancel" (the default) and "Delete",
// counted in the modal depth. Items in a Trash are deleted without the question. True when the
// deletion may go on. Main thread.
bool confirmPermanentDeletion(QWidget* parent, bool itemsAreInTrash);
