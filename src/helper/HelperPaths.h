#pragma once

#include "platform/FileRoutines.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The helper acts as root on paths its caller sends, so it takes them only in one plain form and
// opens them so that no link, relative step or pseudo file system can turn a request elsewhere.
namespace HelperPaths {

// A path the helper will not act on, with the text the caller gets.
struct Refusal
{
    QString text;
};

// The path as a caller reads it in a message (names need not be UTF-8).
QString displayPath(const QByteArray& path);

// Why `path` is refused, or nothing when it is absolute and normalised: not empty, no NUL, not "/"
// itself, no empty, "." or ".." component, shorter than PATH_MAX.
std::optional<QString> checkPath(const QByteArray& path);

// An item opened by its parent folder; the last component is never followed.
struct OpenedItem
{
    FileDescriptor folder;
    QByteArray name;
    QString path;

    FileRoutines::ItemAt at() const { return {folder.get(), name, path}; }
};

// Checks `path`, opens its parent folder without following any link on the way, and refuses items
// on pseudo file systems (proc, sysfs, devtmpfs and their kin). Throws Refusal or SystemError.
OpenedItem openItem(const QByteArray& path);

// The type of the file system that the open folder `folder` (or `name` in it, when given) lies on,
// as the mount table names it; empty when unknown.
QByteArray fileSystemType(int folder, const QByteArray& name = {});

bool isPseudoFileSystem(const QByteArray& type);

} // namespace HelperPaths
