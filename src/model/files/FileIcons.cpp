#include "model/files/FileIcons.h"

#include "model/files/FileItem.h"

#include <QHash>
#include <QMimeDatabase>

#include <mutex>

namespace {

QIcon themeIcon(const QString& name, const QString& fallback)
{
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull() && !fallback.isEmpty())
        icon = QIcon::fromTheme(fallback);
    return icon;
}

} // namespace

namespace FileIcons {

QIcon iconFor(const FileItem& item)
{
    QString key;
    if (item.isDirectory)
        key = QStringLiteral("folder");
    else if (item.isApp)
        key = QStringLiteral("application");
    else if (item.contentType)
        key = item.contentType->preferredMimeType();
    if (key.isEmpty())
        key = QStringLiteral("application/octet-stream");

    // The icon loader keeps global state: one lookup at a time, and each kind only once.
    static std::mutex lock;
    static QHash<QString, QIcon> cache;
    const std::lock_guard guard(lock);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return found.value();

    QIcon icon;
    if (key == u"folder") {
        icon = themeIcon(QStringLiteral("folder"), {});
    } else if (key == u"application") {
        icon = themeIcon(QStringLiteral("application-x-executable"), {});
    } else {
        const QMimeType mime = QMimeDatabase().mimeTypeForName(key);
        icon = mime.isValid()
            ? themeIcon(mime.iconName(), mime.genericIconName())
            : themeIcon(QStringLiteral("application-octet-stream"), QStringLiteral("unknown"));
    }
    cache.insert(key, icon);
    return icon;
}

} // namespace FileIcons
