#include "model/files/FileIcons.h"

#include "model/files/FileItem.h"
#include "platform/ThemeIcons.h"

#include <QHash>

#include <shared_mutex>

namespace FileIcons {

QStringList folderNames()
{
    return {QStringLiteral("folder")};
}

QStringList themeNames(const FileItem& item)
{
    if (item.isBrokenSymlink)
        return {QStringLiteral("emblem-unreadable"), QStringLiteral("image-missing")};
    if (item.isDirectory)
        return folderNames();
    if (item.isApp)
        return {QStringLiteral("application-x-executable")};
    if (item.contentType && !item.contentType->preferredMimeType().isEmpty())
        return ThemeIcons::namesForMimeType(item.contentType->preferredMimeType());
    // A type nothing tells: the generic document picture.
    return ThemeIcons::namesForMimeType(QStringLiteral("application/octet-stream"));
}

namespace {

// What decides an item's theme names, found without working them out: its MIME type, or a mark
// for the kinds named without one (no MIME type starts with a colon).
QString kindKey(const FileItem& item)
{
    if (item.isBrokenSymlink)
        return QStringLiteral(":broken");
    if (item.isDirectory)
        return QStringLiteral(":folder");
    if (item.isApp)
        return QStringLiteral(":application");
    if (item.contentType) {
        QString mime = item.contentType->preferredMimeType();
        if (!mime.isEmpty())
            return mime;
    }
    return QStringLiteral("application/octet-stream");
}

} // namespace

QIcon iconFor(const FileItem& item)
{
    // Every record of a folder asks on a worker: the theme names (a MIME database lookup under its
    // lock) are worked out once per kind, and the workers only read the cache after that.
    static std::shared_mutex lock;
    static QHash<QString, QIcon> byKind;
    // One icon object per set of names, so that the theme is asked once for each.
    static QHash<QString, QIcon> byNames;
    const QString kind = kindKey(item);
    {
        const std::shared_lock guard(lock);
        const auto found = byKind.constFind(kind);
        if (found != byKind.constEnd())
            return found.value();
    }
    const QStringList names = themeNames(item);
    const QString key = names.join(u'|');
    const std::unique_lock guard(lock);
    auto icon = byNames.constFind(key);
    if (icon == byNames.constEnd())
        icon = byNames.insert(key, ThemeIcons::icon(names));
    byKind.insert(kind, icon.value());
    return icon.value();
}

std::optional<QImage> imageFor(const FileItem& item, int pixels)
{
    return ThemeIcons::image(themeNames(item), pixels);
}

} // namespace FileIcons
