#pragma once

#include "model/operations/OperationRun.h"

#include <QString>

// The alerts of the trash commands, over the active window and counted as modal alerts. Main thread.

// "Clipboard Replaced": true for "Restore Clipboard" (the default button), false for "Proceed".
bool askClipboardReplaced();

// An item that can go to no trash: "Delete Permanently", with several items "Delete All" and "Skip",
// and "Cancel", which Return and Escape press.
OperationRun::TrashAnswer askTrashRefusal(const QString& message, const QString& informative, bool manyItems);

// An item of a network share that would leave its server for the private trash: "Move to Arvenzo’s
// Trash", "Delete" and "Cancel", which Return and Escape press.
OperationRun::PrivateTrashAnswer askKeepInPrivateTrash(const QString& message, const QString& informative);

// Returns the cut items waiting in the private trash (returnUnpastedCutItems) and tells the user which
// stayed there.
void returnUnpastedCutItemsAndTell(bool updateClipboard);

// Gives the clipboard watcher and the engine these alerts.
void installTrashAlerts();
