#pragma once

#include "model/utilities/SchemeURLs.h"

#include <QString>
#include <QUrl>

#include <optional>

class QMimeData;

// True only when the item itself is a folder: a symbolic link to one is not. Any thread.
bool isDirectoryResource(const QUrl& url);

// Whether dragged or copied data carries items of an iOS device.
bool containsDeviceItems(const QMimeData* data);

// The custom icon the user gave an item: the symbol name or the emoji of the first icon description
// among its extended attributes; none when it has none. Any thread.
std::optional<QString> iconDescriptionFromJSON(const QUrl& url);
// Whether `name` is a plain symbol name (letters, digits, ".", "_", "-"), the only kind used.
bool isPlainSymbolName(const QString& name);

// Notification names.
const QString& openSettingsTreeTabNotification(); // "arvenzo-open-settings-tree-tab"
const QString& requestSearchResetNotification(); // "arvenzo-request-search-reset"
