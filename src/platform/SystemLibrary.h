#pragma once

#include <QString>

// A system library with a plain C interface opened the first time one of its functions is needed,
// so that a start that needs none of them never maps it (or what it links). Its functions are looked
// up by name into a table of pointers of their declared types.
class SystemLibrary
{
public:
    // Opens `soname` ("libzip.so.4"), found as the dynamic loader finds any library; the library stays
    // loaded. Any thread.
    explicit SystemLibrary(const char* soname);

    // Whether it was opened and every function asked for was found; else why not, in words for the
    // user, also said once in the diagnostics.
    bool isLoaded() const { return m_handle && m_problem.isEmpty(); }
    const QString& problem() const { return m_problem; }

    // Sets `function` to the library's `name`; a name it lacks makes the library unusable.
    template<class Function>
    void resolve(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(address(name));
    }

private:
    void* address(const char* name);

    const char* m_soname;
    void* m_handle = nullptr;
    QString m_problem;
};

// A table of a library's functions, each the pointer `name_` of the declared type of `name`, made by
// listing them once in an X macro: `struct F { LIST(ARVENZO_LIBRARY_FUNCTION_POINTER) };` and
// `void resolveAll(SystemLibrary& library, F& functions) { LIST(ARVENZO_RESOLVE_LIBRARY_FUNCTION) }`.
#define ARVENZO_LIBRARY_FUNCTION_POINTER(function) decltype(&::function) function##_ = nullptr;
#define ARVENZO_RESOLVE_LIBRARY_FUNCTION(function) library.resolve(functions.function##_, #function);

// The library and its table of functions, resolved by its `resolveAll`.
template<class Functions>
struct LoadedLibrary
{
    explicit LoadedLibrary(const char* soname)
        : library(soname)
    {
        resolveAll(library, functions);
    }

    SystemLibrary library;
    Functions functions;
};
