#pragma once

#include "model/dirs/DirItem.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

// Finding and listing the sidebar nodes along a path or a chain of node keys. Nothing here lists a
// folder or asks the file system on the main thread: the listings run on a queue behind the volume
// probe, and the answer comes back to the main thread.

// The section that shows a path: its prefix, the folder it stands for (without a trailing "/"; empty
// for "/") and the path's components below that folder.
struct TreePathChoice
{
    QString prefix;
    QString base;
    QStringList rest;

    // The keys of the nodes from the section's root down to the path's node.
    QStringList keys() const;
    // The key of the path's node.
    QString key() const { return keys().constLast(); }
};

// Chooses among the shown sections that hold `path` as whole components (and "/"): with
// `preferLongest` the section whose folder is longest, otherwise the one that puts the path
// shallowest. Main thread (it reads the tree's nodes).
std::optional<TreePathChoice> chooseTreeSection(
    const DirItemList& roots, const QMap<QString, QUrl>& prefixes, const QString& path, bool preferLongest);

// The keys of a node and its ancestors, root first.
QStringList idChainOf(const DirItemPtr& node);
// The node of a key in the tree's populated nodes, or none.
DirItemPtr nodeForKey(const QString& key);
// The file-system path a key names: from its first "/" on; none without one.
std::optional<QString> targetPathOfKey(const QString& key);

// Walks the nodes of `keys` from the first on, listing each node that is not listed yet (the last
// one only with `listLast`) before looking for the next. `done` runs on the main thread with the
// number of keys whose nodes were found and, when a listing failed or its volume did not answer, the
// error. Nothing runs when `context` is gone by then. Main thread.
struct KeyChainResult
{
    int found = 0;
    bool complete = false;
    std::optional<QString> error;
};
void walkKeyChain(QObject* context, const QStringList& keys, bool listLast,
    std::function<void(const KeyChainResult&)> done);

// Checks off the main thread that `path` is a folder that can be listed (an archive path passes
// unread) and that its volume answers. `done` gets the error, none on success.
void checkFolderReadable(
    QObject* context, const QString& path, std::function<void(const std::exception_ptr& error)> done);
