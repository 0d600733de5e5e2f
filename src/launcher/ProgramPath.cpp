/*
 * Looks for a named executable relative to the running one, so neither the working folder nor PATH
 * affects the result.
 */
#include "launcher/ProgramPath.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

bool programBeside(const char* name, char* path, size_t size)
{
    char self[4096];
    // readlink adds no terminating zero, so one byte stays free for it.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return false;
    self[length] = '\0';
    char* slash = std::strrchr(self, '/');
    if (!slash)
        return false;
    *slash = '\0';
    const char* const folders[] = {"", "/" ARVENZO_INSTALLED_PROGRAM_FOLDER};
    for (const char* folder : folders) {
        const int written = std::snprintf(path, size, "%s%s/%s", self, folder, name);
        if (written > 0 && size_t(written) < size && ::access(path, X_OK) == 0)
            return true;
    }
    return false;
}
