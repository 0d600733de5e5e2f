#include "model/files/FileIcons.h"

#include "model/files/FileItem.h"
#include "platform/ThemeIcons.h"

#include <QHash>

#include <mutex>

namespace FileIcons {

QStringList themeNames(const FileItem& item)
{
    if (item.isBrokenSymlink)
        return {QStringLiteral("emblem-unreadable"), QStringLiteral("image-missing")};
    if (item.isDirectory)
        return {QStringLiteral("folder")};
    if (item.isApp)
        return {QStringLiteral("application-x-executable")};
    if (item.contentType && !item.contentType->preferredMimeType().isEmpty())
        return ThemeIcons::namesForMimeType(item.contentType->preferredMimeType());
    // A type nothing tells: the generic document picture.
    return ThemeIcons::namesForMimeType(QStringLiteral("application/octet-stream"));
}

QIcon iconFor(const FileItem& item)
{
    const QStringList names = themeNames(item);
    const QString key = names.join(u'|');
    // One icon object per kind, so that the theme is asked once for each.
    static std::mutex lock;
    static QHash<QString, QIcon> cache;
    const std::lock_guard guard(lock);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return found.value();
    const QIcon icon = ThemeIcons::icon(names);
    cache.insert(key, icon);
    return icon;
}

std::optional<QImage> imageFor(const FileItem& item, int pixels)
{
    return ThemeIcons::image(themeNames(item), pixels);
}

} // namespace FileIcons
