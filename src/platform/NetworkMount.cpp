#include "platform/NetworkMount.h"

#include <QPointer>

// GLib names a structure member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <memory>

namespace {

QUrl keyOf(const QUrl& url)
{
    return url.adjusted(QUrl::StripTrailingSlash);
}

struct MountContext
{
    QPointer<NetworkMount> owner;
    QUrl key;
    GMountOperation* operation = nullptr;

    ~MountContext()
    {
        if (operation)
            g_object_unref(operation);
    }
};

void mountEnded(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<MountContext> context(static_cast<MountContext*>(data));
    GError* error = nullptr;
    QString text;
    if (!g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error)) {
        // A share that is mounted already is what the caller wanted.
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED))
            text = QString::fromUtf8(error->message);
        g_error_free(error);
    }
    if (context->owner)
        context->owner->finish(context->key, text);
}

} // namespace

NetworkMount& NetworkMount::shared()
{
    static NetworkMount* instance = new NetworkMount();
    return *instance;
}

bool NetworkMount::isMounting(const QUrl& url) const
{
    return m_inFlight.contains(keyOf(url));
}

void NetworkMount::mount(const QUrl& url, std::function<void(const QString& error)> done)
{
    const QUrl key = keyOf(url);
    const auto running = m_inFlight.find(key);
    if (running != m_inFlight.end()) {
        running->push_back(std::move(done));
        return;
    }
    m_inFlight[key].push_back(std::move(done));
    // With an operation object gvfs may answer from the keyring; nobody is asked for a password here.
    auto* context = new MountContext {this, key, g_mount_operation_new()};
    GFile* file = g_file_new_for_uri(url.toString(QUrl::FullyEncoded).toUtf8().constData());
    g_file_mount_enclosing_volume(file, G_MOUNT_MOUNT_NONE, context->operation, nullptr, mountEnded, context);
    g_object_unref(file);
}

void NetworkMount::finish(const QUrl& key, const QString& error)
{
    const auto waiting = m_inFlight.take(key);
    for (const auto& done : waiting)
        done(error);
}
