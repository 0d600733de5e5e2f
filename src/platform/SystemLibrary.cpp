/*
 * Opens a shared library and looks up its functions, keeping the first failure as the text that
 * also marks the library unusable.
 */
#include "platform/SystemLibrary.h"

#include "platform/Diagnostics.h"

#include <QCoreApplication>

#include <dlfcn.h>

// RTLD_NOW binds the library's undefined functions here, so one that cannot be bound fails the
// load instead of a later call.
SystemLibrary::SystemLibrary(const char* soname)
    : m_soname(soname)
    , m_handle(::dlopen(soname, RTLD_NOW | RTLD_LOCAL))
{
    if (!m_handle) {
        m_problem = QCoreApplication::translate("SystemLibrary", "The library %1 could not be loaded: %2")
                        .arg(QLatin1String(soname), QString::fromLocal8Bit(::dlerror()));
        writeDiagnostic(QStringLiteral("SystemLibrary.init: ") + m_problem);
    }
}

void* SystemLibrary::address(const char* name)
{
    if (!m_handle)
        return nullptr;
    void* found = ::dlsym(m_handle, name);
    // Only the first missing name is recorded and logged.
    if (!found && m_problem.isEmpty()) {
        // An older library than the one built against: none of it is used.
        m_problem = QCoreApplication::translate("SystemLibrary", "The library %1 has no function %2.")
                        .arg(QLatin1String(m_soname), QLatin1String(name));
        writeDiagnostic(QStringLiteral("SystemLibrary.resolve: ") + m_problem);
    }
    return found;
}
