#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// Folders of a connected iOS device, read through its file service. Both block until the device
// answers: never on the GUI thread.

// Whether the device folder at the URL's path ("/" when empty) holds a subfolder; false when the
// device is not connected or the folder cannot be listed.
bool devicePathSuggestions(const QUrl& url);

// The subfolders of that device folder (hidden names included) as (name, "idevice" URL) pairs,
// ordered as file names are; empty when the device is not connected or cannot list the folder.
QList<QPair<QString, QUrl>> deviceFolderListing(const QUrl& url);
