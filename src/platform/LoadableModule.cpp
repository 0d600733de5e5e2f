/*
 * Opens shared objects the first time one is asked for and hands out the object its entry point
 * returns for an interface name. A request is answered from one process-wide table under a mutex;
 * on a miss the search folders are tried in order, and the outcome is stored. Failures are stored
 * as null like successes, so the search and its diagnostic run once for a pair of module and
 * interface.
 */
#include "platform/LoadableModule.h"

#include "platform/Diagnostics.h"
#include "platform/FileSystem.h"

#include <QFileInfo>
#include <QHash>

#include <mutex>

#include <dlfcn.h>

namespace {

struct LoadedModules
{
    // Held during the whole load, so two threads cannot open the same module twice. It is not
    // recursive: an entry point must not ask for another module.
    std::mutex lock;
    // Null for a module that could not be loaded: it is not tried again.
    QHash<QByteArray, void*> objects;
};

// Never destroyed: static objects made before the first load (the device manager) still ask for
// their module in their destructors at exit, after a static table would be gone.
LoadedModules& loadedModules()
{
    static auto* const instance = new LoadedModules;
    return *instance;
}

void* loadObject(const char* name, const char* interfaceName)
{
    const QString file = LoadableModule::fileName(name);
    QStringList problems;
    for (const QString& folder : LoadableModule::searchFolders()) {
        const QString path = folder + QLatin1Char('/') + file;
        if (!QFileInfo::exists(path))
            continue;
        // RTLD_NOW makes an unresolved symbol fail here, with a text from dlerror, and not at some
        // later call. RTLD_LOCAL keeps apart the entry points, which have the same name in each
        // module.
        void* handle = ::dlopen(encodedFileName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            problems << QString::fromLocal8Bit(::dlerror());
            continue;
        }
        using Entry = void* (*)(const char*);
        const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "arvenzoModuleEntry"));
        // The handle is not kept: with no dlclose on this path, the module stays mapped and its
        // object valid.
        if (void* object = entry ? entry(interfaceName) : nullptr)
            return object;
        // A module that refuses the interface does not end the search; the next folder may hold a
        // fitting one.
        problems << QStringLiteral("%1 does not answer %2").arg(path, QLatin1String(interfaceName));
        ::dlclose(handle);
    }
    if (problems.isEmpty())
        problems << QStringLiteral("%1 is in none of %2")
                        .arg(file, LoadableModule::searchFolders().join(QStringLiteral(", ")));
    writeDiagnostic(QStringLiteral("LoadableModule.object: ") + problems.join(QStringLiteral("; ")));
    return nullptr;
}

} // namespace

namespace LoadableModule {

QString fileName(const char* name)
{
    return QStringLiteral("arvenzo-%1.so").arg(QLatin1String(name));
}

QStringList searchFolders()
{
    QStringList folders;
    const QFileInfo executable(QStringLiteral("/proc/self/exe"));
    if (const QString target = executable.symLinkTarget(); !target.isEmpty())
        folders << QFileInfo(target).absolutePath();
#ifdef ARVENZO_MODULE_BUILD_FOLDER
    if (!folders.contains(QLatin1String(ARVENZO_MODULE_BUILD_FOLDER)))
        folders << QLatin1String(ARVENZO_MODULE_BUILD_FOLDER);
#endif
    return folders;
}

void* object(const char* name, const char* interfaceName)
{
    LoadedModules& modules = loadedModules();
    const std::lock_guard guard(modules.lock);
    // One entry per interface, not per module: "media" and "MediaDecoder 3" give
    // "media\nMediaDecoder 3".
    const QByteArray key = QByteArray(name) + '\n' + interfaceName;
    const auto found = modules.objects.constFind(key);
    if (found != modules.objects.constEnd())
        return *found;
    void* loaded = loadObject(name, interfaceName);
    modules.objects.insert(key, loaded);
    return loaded;
}

} // namespace LoadableModule
