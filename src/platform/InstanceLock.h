#pragma once

#include <cstddef>

// Tells a later start that the program already runs on this session bus without asking the bus: the
// running instance holds an open-file-description lock on a file named for the bus address, in a
// private folder of the user's runtime folder. Only a hint: the program still asks the bus itself,
// so two starts that race still end in one instance. C library calls alone, since the command that
// every start runs loads nothing else.
namespace InstanceLock {

// The lock's path for the environment's session bus (XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS); false
// without a runtime folder, or when the path does not fit in `size` bytes.
bool lockPath(char* path, size_t size);
// The same for the given runtime folder and bus address (none: the bus library's default one).
bool lockPath(const char* runtimeFolder, const char* busAddress, char* path, size_t size);

// Whether an instance holds the lock at `path`. The file an instance that ended leaves behind, with
// no holder, is not held; nor is a missing file.
bool isHeld(const char* path);

// Takes the lock at `path`, held while the returned descriptor stays open (it is closed on exec);
// -1 when it is held already, its folder is not the user's own private one, or its name is a
// symbolic link.
int take(const char* path);

} // namespace InstanceLock
