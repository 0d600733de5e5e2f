/*
 * Asks GLib for the templates folder after dropping its cached answer, turning unset or empty into
 * nullopt.
 */
#include "platform/UserFolders.h"

#include "platform/FileSystem.h"

#include <glib.h>

std::optional<QString> userTemplatesFolder()
{
    g_reload_user_special_dirs_cache();
    const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_TEMPLATES);
    if (!folder || !*folder)
        return std::nullopt;
    return decodedFileName(QByteArray(folder));
}
