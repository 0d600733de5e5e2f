#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Extended attributes of files, in the user namespace: the name "X" is stored as "user.X", so that
// attributes such as "com.apple.metadata:_kMDItemUserTags" keep their names on Linux.
//
// Each call works on a path (following a final symbolic link unless `followLinks` is false) or on an
// open file descriptor. Linux keeps no user attributes on symbolic links themselves: with
// `followLinks` false a link reads as having none, and changing one is refused (EPERM). Failures throw
// SystemError: a missing item or a denied one in the Cocoa file domain (with the errno kept as posixCode), a
// file system that keeps no user attributes as ENOTSUP in the POSIX domain, a name that cannot be stored as
// EINVAL.
//
// Any thread may call these.
namespace ExtendedAttributes {

// The value, or nothing when the item has no attribute of that name.
std::optional<QByteArray> get(const QString& path, const QString& name, bool followLinks = true);
std::optional<QByteArray> get(int fd, const QString& name);

// Creates or replaces the attribute.
void set(const QString& path, const QString& name, const QByteArray& value, bool followLinks = true);
void set(int fd, const QString& name, const QByteArray& value);

// False when the item had no attribute of that name.
bool remove(const QString& path, const QString& name, bool followLinks = true);
bool remove(int fd, const QString& name);

// The names of the item's user attributes, without the "user." prefix, in the file system's order.
QStringList list(const QString& path, bool followLinks = true);
QStringList list(int fd);

} // namespace ExtendedAttributes
