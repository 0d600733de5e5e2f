#pragma once

#include <QString>

// Changes of an item's mode and inode flags. Both throw SystemError (the file error for writing, the
// errno kept) and never follow a final symbolic link where Linux allows that. Any thread.

// Sets the permission bits (the lower 12 bits of `mode`: set-id, sticky, rwx). A symbolic link itself
// has no permissions of its own on Linux; for a link the call fails with a "not supported" error.
void setPermissions(const QString& path, unsigned mode);

// Sets or clears the immutable flag (FS_IMMUTABLE_FL): no change, rename, link or removal while it is
// set. Linux lets only root (CAP_LINUX_IMMUTABLE) change it; for anyone else this fails with EPERM.
void setImmutable(const QString& path, bool immutable);
