#include "platform/ApplicationsForType.h"

#include "platform/FileSystem.h"

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

QList<QUrl> applicationsForType(const QString& mimeType)
{
    QList<QUrl> applications;
    const QByteArray type = mimeType.toUtf8();
    auto add = [&](GAppInfo* info) {
        if (!G_IS_DESKTOP_APP_INFO(info))
            return;
        const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
        if (!file)
            return;
        const QUrl url = localFileURL(QString::fromUtf8(file));
        if (!applications.contains(url))
            applications.append(url);
    };
    GList* list = g_app_info_get_recommended_for_type(type.constData());
    for (GList* item = list; item; item = item->next)
        add(static_cast<GAppInfo*>(item->data));
    g_list_free_full(list, g_object_unref);
    return applications;
}
