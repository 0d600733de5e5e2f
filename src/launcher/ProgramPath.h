#pragma once

#include <cstddef>

// Finds one of the programs the command runs: beside the running one in the build tree (and for the
// programs of the installed program folder), in that folder of its own when installed. False when
// none is there or the path does not fit in `size` bytes.
bool programBeside(const char* name, char* path, size_t size);
