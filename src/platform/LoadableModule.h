#pragma once

#include <QString>
#include <QStringList>

// The large libraries (media decoding, PDF pages, iOS devices, sounds) live in modules of their own,
// loaded the first time they are needed, so that a start that needs none of them never maps them.
// Module NAME is the file "arvenzo-NAME.so", looked for beside the executable (where the build and
// the install put it), then in the build tree's module folder (for the test programs). Its entry
// point answers its one object for the interface name it is asked for, or null for any other.
namespace LoadableModule {

// The file name of module `name`.
QString fileName(const char* name);

// The folders searched, in order.
QStringList searchFolders();

// The module's object for `interfaceName`, or null when the module cannot be found or loaded or
// answers no such interface (said once in the diagnostics). Any thread; a module stays loaded.
void* object(const char* name, const char* interfaceName);

} // namespace LoadableModule

// The module object of `Interface`, which names its module (`moduleName`) and itself
// (`interfaceName`, with a version number so that a stale module is refused).
template<class Interface>
Interface* loadedModule()
{
    return static_cast<Interface*>(LoadableModule::object(Interface::moduleName, Interface::interfaceName));
}

// Each module defines its entry point with this, answering `object` for `Interface`.
#define ARVENZO_MODULE_ENTRY(Interface, object)                                                       \
    extern "C" __attribute__((visibility("default"))) void* arvenzoModuleEntry(const char* asked)   \
    {                                                                                                \
        return qstrcmp(asked, Interface::interfaceName) == 0 ? static_cast<Interface*>(object) : nullptr; \
    }
