// ".desktop" files: any folder may hold one, and the application reads its header to tell a launcher
// and, when the user starts it, its command through GIO as Workspace does.
#include "FuzzSupport.h"

#include "model/files/FileResourceValues.h"

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    isApplicationDesktopEntry(bytes);
    GKeyFile* file = g_key_file_new();
    if (g_key_file_load_from_data(file, bytes.constData(), gsize(bytes.size()), G_KEY_FILE_NONE, nullptr)) {
        if (GDesktopAppInfo* info = g_desktop_app_info_new_from_keyfile(file)) {
            g_app_info_get_display_name(G_APP_INFO(info));
            if (const char* commandLine = g_app_info_get_commandline(G_APP_INFO(info))) {
                int argc = 0;
                char** argv = nullptr;
                if (g_shell_parse_argv(commandLine, &argc, &argv, nullptr))
                    g_strfreev(argv);
            }
            g_object_unref(info);
        }
    }
    g_key_file_free(file);
    return 0;
}
