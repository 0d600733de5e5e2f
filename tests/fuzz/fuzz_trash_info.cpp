// ".trashinfo" records: other programs write them, and a volume's Trash is anyone's to fill.
#include "FuzzSupport.h"

#include "platform/Trash.h"

#include <QDir>

#include <unistd.h>

using namespace Trash;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<TrashInfo> info = parseTrashInfo(fuzzBytes(data, size));
    if (!info)
        return 0;
    // A record written from what was read reads back with the same path.
    const std::optional<TrashInfo> again = parseTrashInfo(trashInfoContents(*info));
    fuzzCheck(again.has_value(), "a written record parses");
    fuzzCheck(again->path == info->path, "a record keeps its path through writing and reading");
    // Wherever the record lies, the item goes back inside that Trash's volume or nowhere.
    static const QString uid = QString::number(::getuid());
    const struct
    {
        QString trash;
        QString top;
    } trashes[] = {
        {QDir::homePath() + QStringLiteral("/.local/share/Trash"), QString()},
        {QStringLiteral("/media/disk/.Trash-") + uid, QStringLiteral("/media/disk/")},
        {QStringLiteral("/media/disk/.Trash/") + uid, QStringLiteral("/media/disk/")},
        {QStringLiteral("/.Trash-") + uid, QStringLiteral("/")},
    };
    for (const auto& place : trashes) {
        const QString original = originalPath(*info, place.trash);
        if (original.isEmpty())
            continue;
        fuzzCheck(original.startsWith(u'/') && original == QDir::cleanPath(original),
            "an original path is absolute and clean");
        // Absolute paths are taken as they stand, in any Trash; relative ones stay on the volume.
        if (!place.top.isEmpty() && !info->path.startsWith(u'/'))
            fuzzCheck(original.startsWith(place.top) && original.size() > place.top.size(),
                "an item of a volume's Trash goes back inside that volume");
    }
    return 0;
}
