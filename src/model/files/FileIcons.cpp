#include "model/files/FileIcons.h"

#include "model/files/FileItem.h"
#include "platform/ThemeIcons.h"

#include <QHash>

#include <array>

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

// What decides an item's icon, told without a text: the kinds named without a MIME type by a mark
// of their own, the others by their content type.
struct KindOfIcon
{
    char mark = 0;
    UniformType type = UniformType::emptySlot();

    bool operator==(const KindOfIcon&) const = default;
};

KindOfIcon kindOfIcon(const FileItem& item)
{
    if (item.isBrokenSymlink)
        return {'b', UniformType::emptySlot()};
    if (item.isDirectory)
        return {'d', UniformType::emptySlot()};
    if (item.isApp)
        return {'a', UniformType::emptySlot()};
    return item.contentType ? KindOfIcon {'t', *item.contentType}
                            : KindOfIcon {'o', UniformType::emptySlot()};
}

QIcon sharedIconFor(const FileItem& item)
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

} // namespace

QIcon iconFor(const FileItem& item)
{
    // A folder's records are built on several threads at once, of a few kinds taken in turn: each
    // thread keeps the icons it took lately, past the shared table's lock.
    thread_local std::array<std::pair<KindOfIcon, QIcon>, 16> recent;
    thread_local size_t nextRecent = 0;
    const KindOfIcon kind = kindOfIcon(item);
    for (const auto& [known, icon] : recent) {
        if (known.mark && known == kind)
            return icon;
    }
    QIcon icon = sharedIconFor(item);
    recent[nextRecent] = {kind, icon};
    nextRecent = (nextRecent + 1) % recent.size();
    return icon;
}

std::optional<QImage> imageFor(const FileItem& item, int pixels)
{
    return ThemeIcons::image(themeNames(item), pixels);
}

} // namespace FileIcons
