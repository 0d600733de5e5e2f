#pragma once

#include "model/dirs/DirItem.h"

#include <QMap>
#include <QString>
#include <QUrl>

// Turning locations into nodes of the one tree, and node keys back into nodes. Main thread.

// The child node for the entry `name` of the node's folder, found or made (and probed in the
// background); none when there is no such folder or archive, or the node cannot have such children.
DirItemPtr ensurePath(const DirItemPtr& node, const QString& name);
// The child node of a device folder for one of its listed folders.
DirItemPtr dirItemChildForPath(const DirItemPtr& node, bool isDirectory, const QString& fullFileName);
// The node of a device folder, made with any missing nodes on the way; none without a device root.
DirItemPtr dirItemForPathControl(const QString& udid, const QString& path);
// A new device folder node below `parent` (not yet in its list).
DirItemPtr makeDeviceNode(
    const QString& name, const QString& path, const QString& udid, const DirItemPtr& parent);
// Finds the node with that key where the tree is populated and has it listed again.
void requestRepopulation(DirItemList& items, const QString& key);
// Whether the section of a prefix entry is shown and holds the path (as a whole path component).
bool sectionShowsPath(const QString& prefix, const QUrl& url, const QString& path);
QMap<QString, QUrl> prefixesShowingPath(const QMap<QString, QUrl>& prefixes, const QString& path);
