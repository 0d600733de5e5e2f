#pragma once

#include <QUrl>

class States;

// The item flags the information panel switches.
enum class FileAttributeKey {
    // Hidden: a name starting with "." always is; any other item is hidden by its folder's ".hidden"
    // list, which hiding and showing edit.
    isHidden,
    // Locked: the immutable flag, which only an administrator may change on Linux.
    isUserImmutable,
};

// Sets an item's flag. When the value changes, marks the window's selection for update and registers
// the undo step "Change File Attribute", which restores the value read before. A value that is
// already in force changes nothing and registers nothing. Does not throw: a failure writes
// "setResourceValues: " and the error, and reaches the user through the error reporting. Main thread.
void changeFileAttribute(const QUrl& url, FileAttributeKey key, bool value, States* global);

// Sets an item's permission bits (chmod of the lower 12 bits). When they change, marks the window's
// selection for update and registers the undo step "Change File Permissions", which writes back the
// bits read before; an undo that fails writes "changeFileMod: " and the error. Bits already in force
// change nothing and register nothing. Throws SystemError when the item cannot be read or changed.
// Main thread.
void changeFilePermissions(const QUrl& url, unsigned permissions, States* global);
