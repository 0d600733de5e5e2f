/*
 * Loads libarchive and libzip separately, each on the first call that needs it, and hands out its
 * table of function pointers. A request goes through the library's static loader to usable, which
 * checks the library every time, so as long as it is not loaded each request throws.
 */
#include "model/archives/ArchiveLibraries.h"

#include "model/utilities/MyError.h"
#include "platform/SystemLibrary.h"

#include <QCoreApplication>

// Beside the tables, where LoadedLibrary finds them.
static void resolveAll(SystemLibrary& library, LibarchiveFunctions& functions)
{
    ARVENZO_LIBARCHIVE_FUNCTIONS(ARVENZO_RESOLVE_LIBRARY_FUNCTION)
}

static void resolveAll(SystemLibrary& library, LibzipFunctions& functions)
{
    ARVENZO_LIBZIP_FUNCTIONS(ARVENZO_RESOLVE_LIBRARY_FUNCTION)
}

namespace {

// Never destroyed: static objects may still close an archive at exit.
const LoadedLibrary<LibarchiveFunctions>& libarchive()
{
    // The initialisation of a function-local static is serialised, so threads that come here
    // together load the library once.
    static const auto* const loaded = new LoadedLibrary<LibarchiveFunctions>(ARVENZO_LIBARCHIVE_SONAME);
    return *loaded;
}

const LoadedLibrary<LibzipFunctions>& libzip()
{
    static const auto* const loaded = new LoadedLibrary<LibzipFunctions>(ARVENZO_LIBZIP_SONAME);
    return *loaded;
}

template<class Functions>
const Functions& usable(const LoadedLibrary<Functions>& loaded)
{
    if (!loaded.library.isLoaded())
        throw MyError(QCoreApplication::translate("ArchiveLibraries", "Archives cannot be opened or made. %1")
                          .arg(loaded.library.problem()));
    return loaded.functions;
}

} // namespace

const LibarchiveFunctions& libarchiveFunctions()
{
    return usable(libarchive());
}

const LibzipFunctions& libzipFunctions()
{
    return usable(libzip());
}
